// The application commands of the main content: their table (names in both languages, keys,
// active states by device and page), the Edit menu they make, and what each one does.

#include "MainContentFixture.h"
#include "ScopedLanguage.h"
#include "app/AppCommandIds.h"
#include "app/MainWindow.h"
#include "app/dialogs/AboutComponent.h"
#include "app/dialogs/DeviceSettingsComponent.h"
#include "app/dialogs/SettingsComponent.h"
#include "platform/DocumentLauncher.h"
#include "platform/PlatformFolders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The tests put commands to the main content directly, through its command info and its perform
// call, or go through a MainWindow where menus and key presses matter. What a command may do
// depends on the fake device, the page shown and the undo history, which the tests set up before
// asking. Documents that a command would open are caught by a handler and collected in a list, so
// no viewer starts and the target can be compared.
class CommandsTest : public MainContentFixture
{
protected:
    void SetUp() override
    {
        MainContentFixture::SetUp();
        // Set after the base fixture is ready. Returning true tells the launcher that the document
        // was opened.
        DocumentLauncher::setHandler (
            [this] (const juce::String& target)
            {
                opened.add (target);
                return true;
            });
    }

    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it has to go before the fixture does.
        DocumentLauncher::setHandler ({});
        MainContentFixture::TearDown();
    }

    juce::ApplicationCommandInfo infoOf (juce::CommandID id)
    {
        // Starts with no flags set and is filled by the content itself, not from the manager's
        // stored copy. The answer therefore reflects the device and page at the moment of the
        // call.
        juce::ApplicationCommandInfo info (id);
        content->getCommandInfo (id, info);
        return info;
    }

    bool isActive (juce::CommandID id)
    {
        return (infoOf (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    void perform (juce::CommandID id)
    {
        // Goes straight to the content, without the check for a disabled command that the manager
        // makes. A test can thus run a command whatever its active state.
        EXPECT_TRUE (content->perform (juce::ApplicationCommandTarget::InvocationInfo (id)));
    }

    void showPatchPage (bool shown)
    {
        (shown ? content->getNavBar().getPatchTab() : content->getNavBar().getEffectTab()).triggerClick();
        // triggerClick() only posts the click, so the page changes once the messages are handled.
        drainMessages();
    }

    // Does nothing when performed and counts when undone. Both calls report success, as the undo
    // manager drops an action that fails. The counter is held by reference and has to live for as
    // long as the action can still be undone.
    struct NoteUndo : juce::UndoableAction
    {
        explicit NoteUndo (int& count)
            : undone (count)
        {
        }
        bool perform() override { return true; }
        bool undo() override { return ++undone > 0; }
        int& undone;
    };

    juce::StringArray opened;
};

std::vector<int> commandIdsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    // Keeps the menu's order, leaves out separators and does not enter submenus, so the result can
    // be compared with a plain list of ids.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            ids.push_back (it.getItem().itemID);
    return ids;
}
} // namespace

TEST_F (CommandsTest, TheTableOfCommandsWithNamesKeysAndTheDevicesTheyNeed)
{
    struct Command
    {
        int id;
        const char* english;
        const char* japanese;
        const char* description;
        juce::KeyPress key;
        bool onlyEmulatingUnit;
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const Command commands[] = {
        { 0x2100, "About", "このアプリケーションについて", "Shows about box", {}, false },
        { 0x2101, "Preferences...", "環境設定...", "Shows the settings window", { ',', ctrl, 0 }, false },
        { 0x2102,
          "VORN Tonewright Manual",
          "VORN Tonewright マニュアル",
          "Shows help docs",
          { 'h', ctrl, 0 },
          false },
        { 0x2103, "Device Settings...", "デバイス設定...", "Shows the device settings window", {}, true },
        { 0x2104, "Update History", "アップデート履歴", "Shows app update info", {}, false },
        { 0x2105, "ALL Initialize...", "オールイニシャライズ...", "Initialize device settings", {}, true },
        { 0x3100, "Undo", "元に戻す", "Undo action", { 'z', ctrl, 0 }, false },
    };

    makeContent();
    juce::Array<juce::CommandID> ids;
    content->getAllCommands (ids);
    // Has to stop the test on a mismatch, since the loop below indexes the table by the same
    // number. The order of the ids is part of what is checked.
    ASSERT_EQ (ids.size(), (int) std::size (commands));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], commands[i].id);

    // Registered with the manager, so the window's menus and key presses reach them.
    for (const auto& c : commands)
        EXPECT_NE (getCommandManager()->getCommandForID (c.id), nullptr) << c.id;

    // No device, a connected unit of another kind and the emulating one: the first two must leave
    // the device commands inactive.
    const uint32_t devices[] = { 0, 0x6E001900, MainContentComponent::emulatingDeviceId };
    for (const auto& c : commands)
    {
        SCOPED_TRACE (c.english);
        const auto info = infoOf (c.id);
        EXPECT_EQ (info.shortName, c.english);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "General");
        if (c.key.isValid())
            EXPECT_EQ (info.defaultKeypresses, juce::Array<juce::KeyPress> ({ c.key }));
        else
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());

        for (const auto device : devices)
        {
            SCOPED_TRACE (device);
            // Set in the fake without telling anyone, so the active state has to be read from the
            // device when the info is asked for.
            fake.deviceId = device;
            fake.state = device != 0 ? DeviceState::Connected : DeviceState::Offline;
            // Undo is expected to be inactive throughout, since this test puts nothing into the
            // undo history. The emulating unit's id is written as a number, so a change of the
            // constant used in the list above makes the test fail.
            const bool expected = c.id == undoCommand ? false : !c.onlyEmulatingUnit || device == 0x6E001000;
            EXPECT_EQ (isActive (c.id), expected);
            // Apart from the disabled bit no flag may be set, such as a tick mark.
            EXPECT_EQ (infoOf (c.id).flags & ~juce::ApplicationCommandInfo::isDisabled, 0);
        }
    }

    // The content was made in English and is kept, so the names have to be translated each time
    // they are asked for.
    ScopedLanguage japanese ("ja");
    for (const auto& c : commands)
    {
        EXPECT_EQ (infoOf (c.id).shortName, juce::String::fromUTF8 (c.japanese));
        // Descriptions and the category stay as they are.
        EXPECT_EQ (infoOf (c.id).description, c.description);
    }
}

TEST_F (CommandsTest, UndoIsActiveOnThePatchPageWithSomethingToUndoAndUndoesIt)
{
    struct Case
    {
        bool patchPage;
        bool somethingToUndo;
    };

    makeContent();
    int undone = 0;
    // The order matters: the last case leaves the patch page open with one action in the history,
    // and the undo after the loop uses exactly that.
    for (const auto& c :
         { Case{ false, false }, Case{ true, false }, Case{ false, true }, Case{ true, true } })
    {
        SCOPED_TRACE (testing::Message() << c.patchPage << c.somethingToUndo);
        // Removes what an earlier case left, so that "nothing to undo" holds again.
        getUndoManager()->clearUndoHistory();
        if (c.somethingToUndo)
        {
            getUndoManager()->beginNewTransaction();
            // The undo manager takes ownership of the action and deletes it.
            getUndoManager()->perform (new NoteUndo (undone));
        }
        showPatchPage (c.patchPage);
        EXPECT_EQ (isActive (undoCommand), c.patchPage && c.somethingToUndo);
    }

    perform (undoCommand);
    EXPECT_EQ (undone, 1);
    EXPECT_FALSE (isActive (undoCommand));
    // An id that is not in the table is turned down, which lets the command manager go on to the
    // next target.
    EXPECT_FALSE (content->perform (juce::ApplicationCommandTarget::InvocationInfo (0x3101)));
}

TEST_F (CommandsTest, CtrlZUndoesOnlyOnThePatchPage)
{
    MainWindow window ("VORN Tonewright", newContent());
    auto* main = window.getMainContent();
    // A component can take the keyboard focus only once its window is showing.
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    main->grabKeyboardFocus();

    int undone = 0;
    getUndoManager()->beginNewTransaction();
    getUndoManager()->perform (new NoteUndo (undone));

    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);
    auto* keys = getCommandManager()->getKeyMappings();
    // One action serves both rounds. On the effect page the key must leave it alone, so the count
    // stays 0 and the patch page can still undo it, giving 1.
    for (const bool patchPage : { false, true })
    {
        SCOPED_TRACE (patchPage);
        (patchPage ? main->getNavBar().getPatchTab() : main->getNavBar().getEffectTab()).triggerClick();
        drainMessages();
        // Handed to the key mappings directly with the window as its source, so no real key event
        // from the desktop is needed.
        keys->keyPressed (ctrlZ, &window);
        drainMessages();
        EXPECT_EQ (undone, patchPage ? 1 : 0);
    }
}

TEST_F (CommandsTest, TheEditMenuHoldsTheDeviceItemsOnlyForTheEmulatingUnit)
{
    MainWindow window ("VORN Tonewright", newContent());

    struct Case
    {
        uint32_t deviceId;
        std::vector<int> edit;
    };
    // The application's own quit command closes the menu.
    constexpr int quit = juce::StandardApplicationCommandIDs::quit;
    // All cases run through the same window: the device items appear for the third and must be
    // gone again in the last, after the disconnection.
    const Case cases[] = {
        { 0, { undoCommand, showPreferencesCommand, quit } },
        { 0x6E001900, { undoCommand, showPreferencesCommand, quit } },
        { 0x6E001000,
          { undoCommand, showDeviceSettingsCommand, allInitializeCommand, showPreferencesCommand, quit } },
        { 0, { undoCommand, showPreferencesCommand, quit } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceId);
        changeState (c.deviceId != 0 ? DeviceState::Connected : DeviceState::Disconnected, c.deviceId);
        // Fetched anew after each change of state, as the menu's items depend on the device at
        // that time.
        EXPECT_EQ (commandIdsOf (window.getMenuForIndex (0, "Edit")), c.edit);
    }
}

TEST_F (CommandsTest, UpdateHistoryOpensTheArchiveDocumentOfTheLanguage)
{
    struct Case
    {
        juce::String language;
        const char* suffix;
    };
    // An empty setting counts as English, while a language with no document of its own, here fr,
    // gets the Japanese one.
    const Case cases[] = { { "en", "EN" }, { "ja", "JP" }, { "fr", "JP" }, { "", "EN" } };

    makeContent();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        // The list grows with each opened document, so it is emptied to compare exactly one per
        // case.
        opened.clear();
        setLanguageSetting (c.language);
        perform (showUpdateHistoryCommand);
        EXPECT_EQ (opened,
                   juce::StringArray (juce::String (http.baseUrl()) +
                                      "archive/TONE_WRIGHT/EffectUpateHistory/Effect_Update_History_" +
                                      c.suffix + ".pdf"));
    }
}

TEST_F (CommandsTest, TheManualOpensWhenItIsThereAndSaysNothingWhenNot)
{
    // The resource folder is a setting shared by the whole program, so the former value is kept
    // and put back at the end.
    const auto previous = PlatformFolders::bundleResources();
    const auto resources = folders.root().getChildFile ("Resources");
    PlatformFolders::setBundleResources (resources);
    makeContent();

    // The folder does not exist yet. The command still counts as handled, but it neither opens a
    // document nor shows a dialog.
    perform (showManualCommand);
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (DesktopHelper::openDialogs().isEmpty());

    struct Case
    {
        juce::String language;
        const char* file;
    };
    const Case cases[] = {
        { "en", "documentation/en/Vorn Tone wright Reference Guidel_e.pdf" },
        { "ja", "documentation/jp/Vorn Tone wright Reference Guidel_j.pdf" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.language);
        const auto manual = resources.getChildFile (c.file);
        ASSERT_TRUE (manual.getParentDirectory().createDirectory());
        // The content is a placeholder: the launcher is replaced by the handler, so nothing reads
        // the file as a document.
        ASSERT_TRUE (manual.replaceWithText ("%PDF"));
        opened.clear();
        setLanguageSetting (c.language);
        perform (showManualCommand);
        EXPECT_EQ (opened, juce::StringArray (manual.getFullPathName()));
    }

    PlatformFolders::setBundleResources (previous);
}

TEST_F (CommandsTest, AllInitializeAsksAndCallsTheDeviceOnOkOnly)
{
    makeContent();
    changeState (DeviceState::Connected, MainContentComponent::emulatingDeviceId);

    struct Case
    {
        const char* button;
        size_t calls;
    };
    // Cancel comes first and must cause no call; OK then causes exactly one, counted from zero
    // again.
    for (const auto& c : { Case{ "Cancel", 0 }, Case{ "OK", 1 } })
    {
        SCOPED_TRACE (c.button);
        fake.clearCalls();
        // Prepared before the command runs, so that it is already waiting when the question
        // appears.
        DesktopHelper::ClickWhenShown answer ("ALL Initialize?", c.button);
        perform (allInitializeCommand);
        // Checked with no wait in between, so the command returns only after the question has been
        // answered.
        EXPECT_TRUE (answer.hasClicked());
        EXPECT_EQ (answer.getSeenTexts(),
                   juce::StringArray (
                       { "ALL Initialize?",
                         "Are you sure you want to restore default settings and patches on this device?",
                         "OK", "Cancel" }));
        EXPECT_EQ (fake.calls ("AllInitialize").size(), c.calls);
        // Waits until the box is gone, as one left open could be taken for the next round's
        // question.
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); }));
    }
}

TEST_F (CommandsTest, TheWindowCommandsOpenTheirDialogs)
{
    struct Case
    {
        int id;
        const char* title;
        int width, height;
        bool nativeTitleBar;
        bool shellBackground;
        // Tells by type which component the window holds, and for About also checks the texts it
        // shows.
        std::function<bool (juce::Component&)> holdsItsContent;
    };
    // About reads the device and the model name it was given, as they are when it opens.
    const Case cases[] = {
        { showAboutCommand, "About", 700, 400, true, false,
          [] (juce::Component& content)
          {
              auto* about = dynamic_cast<AboutComponent*> (&content);
              return about != nullptr && about->getDeviceModelLabel().getText() == "Device Model: RKV-7" &&
                     about->getFirmwareVersionLabel().getText() == "Firmware Version: 2.10";
          } },
        { showPreferencesCommand, "Preferences", 535, 350, false, true,
          [] (juce::Component& content) { return dynamic_cast<SettingsComponent*> (&content) != nullptr; } },
        { showDeviceSettingsCommand, "Device Settings", 535, 475, false, true,
          [] (juce::Component& content)
          { return dynamic_cast<DeviceSettingsComponent*> (&content) != nullptr; } },
    };

    makeContent();
    // This is not the emulating unit, so the device settings command is inactive here. It still
    // opens its window, because perform() asks the content directly.
    changeState (DeviceState::Connected, 0x6E001900);
    fake.setFirmwareVersion ("2.10");
    settings.setModelName ("RKV-7");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        perform (c.id);
        // Looked at before the virtual display's frame can resize a native window.
        auto* window = dynamic_cast<juce::DialogWindow*> (DesktopHelper::findDialog (c.title));
        // The cast gives null both when no dialog has this title and when it is of another kind,
        // so either stops the test before the window is used.
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isCurrentlyModal());
        EXPECT_FALSE (window->isResizable());
        EXPECT_EQ (window->isUsingNativeTitleBar(), c.nativeTitleBar);
        ASSERT_NE (window->getContentComponent(), nullptr);
        EXPECT_EQ (window->getContentComponent()->getWidth(), c.width);
        EXPECT_EQ (window->getContentComponent()->getHeight(), c.height);
        EXPECT_TRUE (c.holdsItsContent (*window->getContentComponent()));
        if (c.shellBackground)
            EXPECT_EQ (window->getBackgroundColour(), shellBackground);
        else
            EXPECT_NE (window->getBackgroundColour(), shellBackground);

        // Escape closes it; opening and closing writes no device setting.
        EXPECT_TRUE (window->escapeKeyPressed());
        // The window is removed through the message loop, so the test waits before it opens the
        // next one.
        EXPECT_TRUE (pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); }));
        // Lets work that was posted while closing finish first, so that a late write to the
        // settings would still be seen.
        drainMessages();
        EXPECT_TRUE (settings.written().empty());
    }
}
