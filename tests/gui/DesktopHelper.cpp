/*
 * Searches the live JUCE desktop and component trees, so that GUI tests can read and press what is
 * showing. findDialog picks from the windows that openDialogs gathers; messageOf, textsOf and
 * clickButton then look inside one window through collect, which walks its children by type.
 * ClickWhenShown joins these on a timer: a tick finds the dialog, reads its texts and tries the
 * button, until one click is made.
 */
#include "DesktopHelper.h"

#include "app/dialogs/TWDialogComponent.h"

namespace
{
bool isDialog (juce::Component* c)
{
    return dynamic_cast<juce::AlertWindow*> (c) != nullptr ||
           dynamic_cast<juce::DialogWindow*> (c) != nullptr;
}

// Goes depth-first and adds a match before its descendants, which gives textsOf its child order.
// The root itself is not tested.
template <typename T>
void collect (juce::Component& root, juce::Array<T*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.add (match);
        collect (*child, found);
    }
}
} // namespace

namespace DesktopHelper
{
juce::Array<juce::TopLevelWindow*> openDialogs()
{
    // Desktop components are kept front-most first.
    juce::Array<juce::TopLevelWindow*> dialogs;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent (i);
        if (isDialog (c) && c->isShowing())
            dialogs.add (dynamic_cast<juce::TopLevelWindow*> (c));
    }
    return dialogs;
}

juce::TopLevelWindow* findDialog (const juce::String& title)
{
    const auto dialogs = openDialogs();
    for (int i = dialogs.size(); --i >= 0;)
        if (title.isEmpty() || dialogs[i]->getName() == title)
            return dialogs[i];
    return nullptr;
}

juce::String messageOf (juce::Component& window)
{
    // A JUCE alert's description is its title, a full stop, a space and the message: "Delete. Are
    // you sure?" in an alert named "Delete" gives "Are you sure?".
    if (auto* alert = dynamic_cast<juce::AlertWindow*> (&window))
        return alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);

    juce::Array<TWDialogComponent*> messages;
    collect (window, messages);
    return messages.isEmpty() ? juce::String() : messages.getFirst()->getMessage();
}

juce::StringArray textsOf (juce::Component& window)
{
    juce::StringArray texts;
    texts.add (window.getName());
    if (const auto message = messageOf (window); message.isNotEmpty())
        texts.add (message);

    juce::Array<juce::Component*> all;
    collect (window, all);
    for (auto* c : all)
    {
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->isVisible())
        {
            // The alert's accessible copy of its message is transparent, not a text of its own.
            if (dynamic_cast<juce::AlertWindow*> (&window) == nullptr)
                texts.add (label->getText());
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (c); button != nullptr && button->isVisible())
            texts.add (button->getButtonText());
    }
    return texts;
}

bool clickButton (juce::Component& window, const juce::String& text)
{
    juce::Array<juce::Button*> buttons;
    collect (window, buttons);
    for (auto* button : buttons)
    {
        if (button->isShowing() && button->getButtonText() == text)
        {
            // triggerClick only posts the click, so true means it is queued; the button reacts
            // once the message loop runs.
            button->triggerClick();
            return true;
        }
    }
    return false;
}

ClickWhenShown::ClickWhenShown (const juce::String& dialogTitle, const juce::String& text)
    : title (dialogTitle)
    , buttonText (text)
{
    startTimer (20);
}

ClickWhenShown::~ClickWhenShown()
{
    stopTimer();
}

void ClickWhenShown::timerCallback()
{
    auto* window = findDialog (title);
    if (window == nullptr)
        return;

    // Read before the click, which may close the window, but kept only when the button was found;
    // otherwise the next tick tries again.
    const auto texts = textsOf (*window);
    if (clickButton (*window, buttonText))
    {
        seen = texts;
        clicked = true;
        stopTimer();
    }
}
} // namespace DesktopHelper
