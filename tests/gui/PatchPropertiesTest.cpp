// The patch properties dialog: the effects text, slot by slot, and what OK and Cancel do to the
// patch and the dialog's result.

#include "DialogHost.h"
#include "GuiTestHelpers.h"
#include "app/MainWindow.h"
#include "app/dialogs/PatchPropertiesComponent.h"
#include "app/widgets/DeviceText.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/formats/DevicePatch.h"
#include "support/FakePatchContext.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t driveId = 0x03000010;
constexpr uint32_t delayId = 0x07000020;
constexpr uint32_t reverbId = 0x08000030;
// This id stays out of the installed map in SetUp, so a unit that carries it has no effect to show
// and falls back to the invalid effect's name.
constexpr uint32_t lackingId = 0x05000099;

// Gives each test five named effects and a context that points at them. The dialog is constructed
// from the patch alone; the names behind its ids and the number of slots come from this context,
// so a test that needs another effect must add it here.
class PatchPropertiesTest : public MessageThreadTest
{
protected:
    void SetUp() override
    {
        MessageThreadTest::SetUp();
        MainWindow::installLookAndFeel();
        name (bypass, "Bypass", 0);
        name (invalid, "Invalid", 0xFFFFFFFF);
        // The padding is deliberate input: the expected texts show plain "Drive", so the dialog
        // has to trim the name.
        name (drive, "  Drive ", driveId);
        name (delay, "Long Delay", delayId);
        name (reverb, "Hall", reverbId);
        // Sets the number of lines in the effects text: every expected text below has nine,
        // whatever the number of units.
        context->maxUnits = 9;
        context->bypass = &bypass;
        context->invalid = &invalid;
        context->installed = { { driveId, &drive }, { delayId, &delay }, { reverbId, &reverb } };
    }

    void TearDown() override
    {
        // Cancelling a modal component is delivered through the message loop, so the loop must run
        // for a moment before the base class tears down.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpFor (20);
        MessageThreadTest::TearDown();
    }

    static void name (VfxEffect& effect, const char* text, uint32_t id)
    {
        effect.name = text;
        effect.effectId = id;
    }

    /** A patch of units with the ids, each spanning the slots its id list gives it. */
    static DevicePatch patchOf (const std::vector<std::pair<uint32_t, uint8_t>>& units)
    {
        DevicePatch patch;
        for (const auto& [id, span] : units)
        {
            DevicePatchUnit unit;
            unit.effectId = id;
            unit.span = span;
            patch.units.push_back (unit);
            patch.effectIds.push_back (id);
            // A non-zero span adds exactly one more entry, whatever its value, so these patches
            // model units of one or two slots. A span of 2 would still add one.
            if (span != 0)
                patch.effectIds.push_back (1);
        }
        // Counts slots, not units: spans 0, 0, 1, 0 give four ids and one extra entry, so 5.
        patch.slotCount = (uint32_t) patch.effectIds.size();
        patch.name = "Crunch";
        patch.comment = "Old comment";
        return patch;
    }

    // Declared before the context, which keeps pointers to them, so that they are destroyed after
    // it.
    VfxEffect bypass, invalid, drive, delay, reverb;
    FakePatchContext context;
};
} // namespace

// A unit's first slot shows its effect's name and its second slot the same name in brackets. A
// bypassed or unused slot shows its own number, counted from 1, in brackets. Each line ends in a
// newline, the last one too.
TEST_F (PatchPropertiesTest, EffectsTextHasOneLinePerSlot)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> units;
        const char* text;
    };
    // In the first row Drive takes slot 1, the unit with id 0 gives (2), Long Delay takes 3 and 4,
    // and Hall takes 5, so the unused slots start at (6). In the second row the missing effect
    // still takes one slot, and Hall's span fills slot 5.
    const Case cases[] = {
        { "the third unit spans two slots",
          { { driveId, 0 }, { 0, 0 }, { delayId, 1 }, { reverbId, 0 } },
          "Drive\n(2)\nLong Delay\n(Long Delay)\nHall\n(6)\n(7)\n(8)\n(9)\n" },
        { "unit 1 lacks its effect on the device",
          { { driveId, 0 }, { lackingId, 0 }, { delayId, 0 }, { reverbId, 1 } },
          "Drive\nInvalid\nLong Delay\nHall\n(Hall)\n(6)\n(7)\n(8)\n(9)\n" },
        { "no units", {}, "(1)\n(2)\n(3)\n(4)\n(5)\n(6)\n(7)\n(8)\n(9)\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto patch = patchOf (c.units);
        PatchPropertiesComponent properties (&patch);
        EXPECT_EQ (properties.getEffectsEditor().getText(), juce::String (c.text));
        EXPECT_TRUE (properties.getEffectsEditor().isReadOnly());
    }
}

// The result is 1 only when OK leaves a text that differs from the stored one. Typing the same
// name again gives 0, so it is the value that counts, not the act of editing.
TEST_F (PatchPropertiesTest, OkAndCancelResults)
{
    enum class Press
    {
        ok,
        cancel,
        escape
    };
    struct Case
    {
        const char* what;
        const char* name;    // typed into the name field; null leaves it
        const char* comment; // typed into the comment field; null leaves it
        Press press;
        int result;
        const char* nameAfter;
        const char* commentAfter;
    };
    const Case cases[] = {
        { "OK unchanged", nullptr, nullptr, Press::ok, 0, "Crunch", "Old comment" },
        { "OK with the same name typed again", "Crunch", nullptr, Press::ok, 0, "Crunch", "Old comment" },
        { "OK, the comment changed", nullptr, "New comment", Press::ok, 1, "Crunch", "New comment" },
        { "OK, the name changed", "Lead", nullptr, Press::ok, 1, "Lead", "Old comment" },
        { "Cancel after changes", "Lead", "New comment", Press::cancel, 0, "Crunch", "Old comment" },
        { "Escape after changes", "Lead", "New comment", Press::escape, 0, "Crunch", "Old comment" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto patch = patchOf ({ { driveId, 0 } });
        // Copied before the dialog opens, because the dialog edits the patch in place through its
        // pointer.
        const auto units = patch.units;
        PatchPropertiesComponent properties (&patch);
        // Declared last so that it goes first: the host refers to the component, and the component
        // to the patch.
        DialogHost host (properties, "Patch Properties", 352, 347);

        if (c.name != nullptr)
            properties.getNameEditor().setText (c.name);
        if (c.comment != nullptr)
            properties.getCommentEditor().setText (c.comment);

        // triggerClick only posts the click, so nothing has happened yet when it returns. Escape
        // has no button and goes straight to the key handler, which must report the key as used.
        if (c.press == Press::ok)
            properties.getOkButton().triggerClick();
        else if (c.press == Press::cancel)
            properties.getCancelButton().triggerClick();
        else
            EXPECT_TRUE (properties.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

        // The result stays -1 until the dialog closes. A timeout ends the whole test here, since
        // the checks below would read an unfinished dialog.
        ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
        EXPECT_EQ (host.getResult(), c.result);
        EXPECT_EQ (patch.name, c.nameAfter);
        EXPECT_EQ (patch.comment, c.commentAfter);
        EXPECT_EQ (patch.units, units) << "nothing else of the patch changes";
    }
}

// The fields show replacement characters for such bytes. Writing that text back would turn the two
// bad bytes of the name into six, so an untouched field must leave the stored bytes alone and
// count as unchanged.
TEST_F (PatchPropertiesTest, StoredBytesThatAreNoUtf8AreNoEdit)
{
    auto patch = patchOf ({ { driveId, 0 } });
    patch.name = "Old\xff\xfe";
    patch.comment = "\x82\xa0 sjis";
    PatchPropertiesComponent properties (&patch);
    DialogHost host (properties, "Patch Properties", 352, 347);
    properties.getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&host] { return host.getResult() != -1; }));
    EXPECT_EQ (host.getResult(), 0);
    EXPECT_EQ (patch.name, "Old\xff\xfe");
    EXPECT_EQ (patch.comment, "\x82\xa0 sjis");
}

// Replacement goes byte by byte, not once per broken sequence: a three-byte surrogate gives three
// marks, and decoding picks up again at the next valid byte, as with the "!" after two bad ones.
TEST (DeviceText, EachByteOutsideAValidSequenceBecomesAReplacement)
{
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xFFFD);
    struct Case
    {
        const char* what;
        // A std::string can hold a zero byte. The row with one passes its length, 5, because
        // construction from a plain literal would stop at the zero and never test it.
        std::string bytes;
        juce::String text;
    };
    const Case cases[] = {
        { "plain", "Crunch 1", "Crunch 1" },
        { "valid UTF-8", "\xe3\x81\x82\xc3\xa9", juce::String::fromUTF8 ("\xe3\x81\x82\xc3\xa9") },
        { "cut short at the end", "ab\xe3\x81", "ab" + replacement + replacement },
        { "bytes that start nothing", "\xff\xfe!", replacement + replacement + "!" },
        { "Shift-JIS", "\x82\xa0", replacement + replacement },
        { "an overlong form", "\xc0\xaf", replacement + replacement },
        { "a surrogate", "\xed\xa0\x80", replacement + replacement + replacement },
        { "a zero ends it", std::string ("ab\0cd", 5), "ab" },
        { "empty", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFromDeviceBytes (c.bytes), c.text) << c.what;
}

TEST_F (PatchPropertiesTest, OkOutsideADialogChangesNothing)
{
    auto patch = patchOf ({ { driveId, 0 } });
    PatchPropertiesComponent properties (&patch);
    properties.getNameEditor().setText ("Lead");
    properties.getOkButton().triggerClick();
    // There is no result to wait for, so the loop simply runs long enough for the posted click to
    // arrive. Without this the check below would pass before OK had done anything.
    pumpFor (50);
    EXPECT_EQ (patch.name, "Crunch");
}

TEST_F (PatchPropertiesTest, LayoutAndLook)
{
    auto patch = patchOf ({ { driveId, 0 }, { 0, 0 }, { delayId, 1 }, { reverbId, 0 } });
    patch.comment = "Warm crunch\nfor the verses";
    PatchPropertiesComponent properties (&patch);
    // The same size as the hosted dialogs above; setting it lays out the children at once, so the
    // bounds can be read without a window.
    properties.setSize (352, 347);

    EXPECT_EQ (properties.getNameEditor().getBounds(), juce::Rectangle<int> (108, 21, 208, 26));
    EXPECT_EQ (properties.getCommentEditor().getBounds(), juce::Rectangle<int> (108, 61, 208, 68));
    EXPECT_EQ (properties.getEffectsEditor().getBounds(), juce::Rectangle<int> (108, 143, 208, 145));
    EXPECT_EQ (properties.getOkButton().getBounds(), juce::Rectangle<int> (108, 305, 44, 26));
    EXPECT_EQ (properties.getCancelButton().getBounds(), juce::Rectangle<int> (198, 305, 80, 26));

    // Magenta lies behind the component, so a spot it fails to paint would keep that colour and
    // fail the background check.
    const auto image = renderComponent (properties, juce::Colours::magenta);
    saveForPeople (image, "patch_properties");
    EXPECT_TRUE (coloursNear (image.getPixelAt (4, 4), shellBackground)) << "the background is painted";
    const juce::Colour caption (212, 236, 243);
    EXPECT_GT (countPixelsNear (image, { 16, 26, 80, 14 }, caption, 60), 0) << "Patch Name";
    EXPECT_GT (countPixelsNear (image, { 16, 148, 80, 14 }, caption, 60), 0) << "Effect";
    // The "Effect" strip has ink somewhere in x 16 to 95 but none in x 16 to 55, so the word must
    // sit at the right end.
    EXPECT_TRUE (inkBounds (image, { 16, 148, 40, 14 }, shellBackground).isEmpty())
        << "the captions are right-aligned";
}
