#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainContentComponent;

/**
    The one top-level window: a document window that is its own menu bar model. It installs the
    look and feel for the whole application, owns the content, and builds the Edit and Help menus
    from the command manager's commands, so their texts, key presses and enabled states follow the
    commands.

    This platform has no application menu, so the menu bar sits inside the window, and the two
    items the application menu would hold ("About" and "Preferences...") close the Help and Edit
    menus.
*/
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    /** The device id that brings the device items into the Edit menu. */
    static constexpr uint32_t emulatingDeviceId = 0x6E001000;

    /** A window over the main content of the controller and the server connection. */
    explicit MainWindow (const juce::String& name);

    /** A window over the given content (tests hand it one over fakes). */
    MainWindow (const juce::String& name, std::unique_ptr<MainContentComponent> content);
    ~MainWindow() override;

    /** Makes the one look and feel (created on the first call) JUCE's default, with drawn alert
        windows. The window does this first; anything drawing without a window may call it too. */
    static void installLookAndFeel();

    void closeButtonPressed() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    MainContentComponent* getMainContent() const;

private:
    juce::String editMenuName;
    juce::String helpMenuName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
