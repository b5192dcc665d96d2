#include "app/NavBarComponent.h"

// The least bar: the five tabs, switching by click.

NavBarComponent::NavBarComponent (DeviceStatus& status, ConnectionControl& connection,
                                  ServerConnection& server)
    : status (status)
    , connection (connection)
    , server (server)
{
    for (auto* tab : { &effectTab, &editorTab, &patchTab, &newsTab, &irTab })
    {
        tab->setButtonText (juce::translate (tab->getName()));
        tab->addListener (this);
        addAndMakeVisible (*tab);
    }
    irTab.setVisible (false);
    effectTab.setToggleState (true, juce::dontSendNotification);
    setSize (1280, 98);
}

NavBarComponent::~NavBarComponent() = default;

int NavBarComponent::getSelectedPage() const
{
    if (patchTab.getToggleState())
        return patchPage;
    if (editorTab.getToggleState())
        return editorPage;
    if (newsTab.getToggleState())
        return newsPage;
    if (irTab.getToggleState())
        return irPage;
    return effectPage;
}

void NavBarComponent::waitForConnectionThreads() {}

void NavBarComponent::paint (juce::Graphics&) {}

void NavBarComponent::resized()
{
    const int c = getWidth() / 2;
    const int o = irTab.isVisible() ? -260 : -204;
    effectTab.setBounds (c + o, 24, 72, 72);
    patchTab.setBounds (c + o + 112, 24, 72, 72);
    if (irTab.isVisible())
    {
        irTab.setBounds (c + o + 224, 24, 72, 72);
        editorTab.setBounds (c + o + 336, 24, 72, 72);
        newsTab.setBounds (c + o + 448, 24, 72, 72);
    }
    else
    {
        editorTab.setBounds (c + o + 224, 24, 72, 72);
        newsTab.setBounds (c + o + 336, 24, 72, 72);
    }
}

void NavBarComponent::buttonClicked (juce::Button* button)
{
    if (button->getToggleState())
        return;
    for (auto* tab : { &effectTab, &editorTab, &patchTab, &newsTab, &irTab })
        tab->setToggleState (tab == button, juce::dontSendNotification);
    sendChangeMessage();
}
