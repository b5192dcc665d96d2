/*
 * Supports the dialog tests by looking up widgets, faking mouse input and pumping the message
 * loop. The lookups read the component tree as it stands, while the last functions wait for
 * messages that JUCE delivers later. A test therefore acts on a widget, lets the pending messages
 * run and then looks at the outcome.
 */
#include "SettingsTestSupport.h"

#include "support/MessageLoop.h"

#include <memory>

juce::Component* findChildShowing (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        // The type decides which text counts: a label with another text is passed over without its
        // component name being tried.
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            if (label->getText() == text)
                return child;
        }
        else if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            if (button->getButtonText() == text || button->getName() == text)
                return child;
        }
        else if (child->getName() == text)
        {
            return child;
        }
    }
    return nullptr;
}

juce::StringArray itemTexts (const juce::ComboBox& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.getNumItems(); ++i)
        texts.add (list.getItemText (i));
    return texts;
}

void dragSlider (juce::Slider& slider, const std::vector<float>& xs)
{
    if (xs.empty())
        return;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const float y = (float) slider.getHeight() / 2.0f;
    const juce::Point<float> down (xs.front(), y);
    const auto downTime = juce::Time::getCurrentTime();

    auto event = [&] (juce::Point<float> at, bool dragged)
    {
        return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(),
                                 down, downTime, 1, dragged);
    };

    // For xs of 10, 20, 30 this presses at 10, drags to 20 and 30 and releases at 30; a single x
    // gives a plain click with no drag.
    slider.mouseDown (event (down, false));
    for (size_t i = 1; i < xs.size(); ++i)
        slider.mouseDrag (event ({ xs[i], y }, true));
    slider.mouseUp (event ({ xs.back(), y }, xs.size() > 1));
}

void runPendingMessages (int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        // The flag is shared with the posted lambda, so it stays alive even if the marker runs
        // after the wait has ended.
        auto ran = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        pumpUntil ([ran] { return *ran; });
    }
}

std::vector<juce::AlertWindow*> openAlertWindows()
{
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alerts.push_back (alert);
    return alerts;
}

void closeAllModals()
{
    // Cancelled components are dismissed through the message loop, hence the wait for both counts
    // to reach zero.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil (
        []
        {
            return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 &&
                   openAlertWindows().empty();
        });
}
