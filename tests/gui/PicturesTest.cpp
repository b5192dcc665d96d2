// Every compiled-in picture: present, of its stored size (twice its drawn size), and the few
// whose content a Part fixes drawn as described.

#include "GuiTestHelpers.h"
#include "app/widgets/AppPictures.h"

#include <gtest/gtest.h>

namespace
{
// The name is a borrowed pointer. Whatever it points to, a literal or a string in one of the
// static lists below, must outlive the entry.
struct Expected
{
    const char* name;
    int width;
    int height;
};

// Builds the full list from fixed tables and from names put together out of a prefix and a state.
// The result points into static strings that each call clears and refills, so only the list from
// the latest call may be used. A picture added to the program needs an entry here, or the count
// check in the loading test fails.
std::vector<Expected> expectedPictures()
{
    std::vector<Expected> pictures = {
        { "connection_online.png", 60, 40 },
        { "connection_offline.png", 60, 40 },
        { "navbar_background.png", 64, 64 },
        { "navbar_logo.png", 206, 56 },
        { "toggle_unticked.png", 28, 28 },
        { "toggle_ticked.png", 28, 28 },
        { "checkbox_off.png", 32, 32 },
        { "checkbox_on.png", 32, 32 },
        { "knob_face.png", 108, 108 },
        { "knob_face_symmetric.png", 108, 108 },
        { "no_device.png", 220, 200 },
        { "favourite_on.png", 32, 32 },
        { "favourite_off.png", 32, 32 },
        { "warning_badge.png", 32, 32 },
        { "about.png", 1400, 800 },
        { "save_arrow.png", 70, 50 },
        // The Clipboard's
        { "clipboard_warning.png", 87, 91 },
    };

    static const std::vector<std::string> tabs = { "effect", "editor", "patch", "news", "ir" };
    // Static because the returned entries keep c_str() pointers into these strings; a local vector
    // would leave them dangling on return.
    static std::vector<std::string> names;
    // The strings survive from one call to the next, so without this a second call would list each
    // of them twice.
    names.clear();
    names.reserve (64);

    // Each state adds ten names, five tabs and five buttons, so 40 in all, which fits in the
    // reserved 64.
    for (const char* state : { "normal", "over", "down", "disabled" })
    {
        for (const auto& tab : tabs)
            names.push_back ("navtab_" + tab + "_" + state + ".png");
        names.push_back (std::string ("navbutton_eject_") + state + ".png");
        names.push_back (std::string ("navbutton_reload_") + state + ".png");
        names.push_back (std::string ("navbutton_emulation_") + state + ".png");
        names.push_back (std::string ("save_next_") + state + ".png");
        names.push_back (std::string ("save_prev_") + state + ".png");
    }

    // Pointers are taken only now that the vector is complete. Growing it could move the strings,
    // and short ones keep their characters inside the string object itself.
    for (const auto& n : names)
    {
        // The size for the navtab_ names, which match none of the prefixes below.
        int w = 144, h = 144;
        // rfind with position 0 can match only at the start, so it is a prefix test. The emulation
        // button has to be tested first, because its name also begins with "navbutton_" and would
        // otherwise get 88 by 88.
        if (n.rfind ("navbutton_emulation", 0) == 0)
            w = 160, h = 64;
        else if (n.rfind ("navbutton_", 0) == 0)
            w = 88, h = 88;
        else if (n.rfind ("save_", 0) == 0)
            w = 20, h = 12;
        pictures.push_back ({ n.c_str(), w, h });
    }

    // The editor page's effect pedals and effect-chain overview.
    const Expected editor[] = {
        { "pedal_lamp_lit.png", 48, 48 },
        { "pedal_lamp_dark.png", 48, 48 },
        { "pedal_switch_up.png", 104, 104 },
        { "pedal_switch_down.png", 104, 104 },
        { "pedal_empty_slot.png", 406, 48 },
        { "pedal_question.png", 58, 58 },
        { "warning_triangle.png", 87, 91 },
        { "pedal_output_up.png", 23, 30 },
        { "pedal_plate_whole.png", 240, 32 },
        { "pedal_plate_left.png", 240, 32 },
        { "pedal_plate_right.png", 240, 32 },
        { "pedal_press.png", 28, 48 },
        { "pedal_switch_mark.png", 28, 26 },
        { "note_32nd.png", 46, 46 },
        { "note_16th.png", 46, 46 },
        { "note_8th.png", 46, 46 },
        { "note_quarter.png", 46, 46 },
        { "note_half.png", 46, 46 },
        { "note_16th_dotted.png", 46, 46 },
        { "note_8th_dotted.png", 46, 46 },
        { "note_quarter_dotted.png", 46, 46 },
        { "note_half_dotted.png", 46, 46 },
        { "overview_cursor_normal.png", 64, 64 },
        { "overview_cursor_add.png", 64, 64 },
        { "overview_cursor_add_full.png", 64, 64 },
        { "overview_cursor_delete.png", 64, 64 },
        { "overview_cursor_clip.png", 64, 64 },
        { "overview_collapsed.png", 60, 64 },
        { "overview_marker.png", 26, 114 },
        { "overview_clip_mark.png", 60, 60 },
    };
    // Copies the entries, so the local table may go; the names in it are literals and stay valid.
    pictures.insert (pictures.end(), std::begin (editor), std::end (editor));

    // The tuner displays' pieces.
    static const Expected tuner[] = {
        { "tuner_block_on.png", 60, 40 },           { "tuner_block_off.png", 60, 40 },
        { "tuner_left_centre_on.png", 60, 40 },     { "tuner_left_centre_off.png", 60, 40 },
        { "tuner_centre_on.png", 34, 42 },          { "tuner_centre_off.png", 34, 42 },
        { "tuner_right_centre_on.png", 60, 40 },    { "tuner_right_centre_off.png", 60, 40 },
        { "tuner_left_indicator_on.png", 23, 34 },  { "tuner_left_indicator_off.png", 23, 34 },
        { "tuner_right_indicator_on.png", 23, 34 }, { "tuner_right_indicator_off.png", 23, 34 },
        { "tuner_flat_dark.png", 12, 36 },          { "tuner_flat_light.png", 12, 36 },
        { "tuner_arrow_left_red.png", 22, 34 },     { "tuner_arrow_left_green.png", 22, 34 },
        { "tuner_arrow_right_red.png", 22, 34 },    { "tuner_arrow_right_green.png", 22, 34 },
    };
    pictures.insert (pictures.end(), std::begin (tuner), std::end (tuner));
    // The Effect Pool's load tag and the effect list's restore badge.
    pictures.push_back ({ "effect_restore.png", 72, 72 });
    for (const char* tag : { "load_to_device_normal.png", "load_to_device_over.png",
                             "load_to_device_down.png", "load_to_device_disabled.png" })
        pictures.push_back ({ tag, 254, 46 });
    // The IR list's badge.
    pictures.push_back ({ "ir_in_use.png", 128, 48 });

    // The editor page's header, size toggle, header buttons and SAVE's looks.
    static std::vector<std::string> page;
    page.clear();
    // Six buttons in four states give 24 names. SAVE adds four more by look instead of state.
    for (const char* state : { "normal", "over", "down", "disabled" })
        for (const char* button : { "size", "add", "delete", "clip", "tap", "tuner" })
            page.push_back (std::string ("editor_") + button + "_" + state + ".png");
    for (const char* look : { "light", "white", "orange", "dark" })
        page.push_back (std::string ("editor_save_") + look + ".png");
    for (const auto& n : page)
    {
        // Only the size toggle and the add button differ from 68 by 68: "editor_size_over.png"
        // gives 48 by 48 and "editor_add_over.png" 82 by 68. The four SAVE looks take the default.
        const int w = n.rfind ("editor_size_", 0) == 0 ? 48 : n.rfind ("editor_add_", 0) == 0 ? 82 : 68;
        const int h = n.rfind ("editor_size_", 0) == 0 ? 48 : 68;
        pictures.push_back ({ n.c_str(), w, h });
    }
    pictures.push_back ({ "editor_header_light.png", 1718, 168 });
    pictures.push_back ({ "editor_header_black.png", 1718, 168 });
    pictures.push_back ({ "efx_bypassAMP5.png", 68, 96 });

    // The patch page's arrows.
    const Expected patchPage[] = {
        { "backup_arrow_left.png", 38, 36 },
        { "backup_arrow_right.png", 40, 32 },
        { "restore_arrow_left.png", 40, 32 },
        { "restore_arrow_right.png", 38, 36 },
    };
    pictures.insert (pictures.end(), std::begin (patchPage), std::end (patchPage));

    return pictures;
}
} // namespace

// Checks the list against the program in both directions: each listed name must be compiled in,
// and the equal counts then leave no room for a picture that is not listed. Along the way it draws
// the pictures in rows on one sheet, which is saved for viewing and not checked.
TEST (Pictures, EveryPictureLoadsAtItsSize)
{
    const auto expected = expectedPictures();
    const auto compiledIn = getAppPictureNames();
    EXPECT_EQ (compiledIn.size(), (int) expected.size());

    juce::Image sheet (juce::Image::ARGB, 1600, 1700, true);
    juce::Graphics g (sheet);
    g.fillAll (shellBackground);
    int x = 0, y = 0, rowHeight = 0;

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        EXPECT_TRUE (compiledIn.contains (e.name));
        const auto picture = getAppPicture (e.name);
        // The checks below read the picture's size and pixels, so an invalid one ends the test
        // here, before the sheet is saved.
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), e.width);
        EXPECT_EQ (picture.getHeight(), e.height);
        // Two pictures may be fully opaque; the others must carry an alpha channel, or their
        // surroundings would be drawn as a solid box.
        EXPECT_TRUE (picture.hasAlphaChannel() || juce::String (e.name) == "navbar_background.png" ||
                     juce::String (e.name) == "about.png");
        // At least one pixel must differ from transparent black, which catches a picture that
        // loads at the right size but is blank.
        EXPECT_FALSE (inkBounds (picture, picture.getBounds(), juce::Colour (0x00000000)).isEmpty());

        // The same picture again comes from the image cache.
        EXPECT_TRUE (getAppPicture (e.name) == picture);

        // Starts a new row before a picture would cross the right edge. The first fourteen
        // pictures bring x to 1154; "about.png" is 1400 wide and does not fit, so it goes to x 0
        // and y 208, below the 200-pixel "no_device.png" and a gap of 8.
        if (x + e.width > sheet.getWidth())
        {
            x = 0;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        g.drawImageAt (picture, x, y);
        x += e.width + 8;
        // The tallest picture so far decides where the next row starts, so a short one after it
        // cannot pull that row up into it.
        rowHeight = std::max (rowHeight, e.height);
    }

    // An unknown name must give an invalid image that the caller can test for.
    EXPECT_FALSE (getAppPicture ("no_such_picture.png").isValid());
    saveForPeople (sheet, "pictures");
}

// Samples single pixels in stored coordinates, which are twice the drawn ones. Exact colours are
// compared well inside a shape and zero alpha well outside it, because the smoothed pixels along
// an edge have blended values.
TEST (Pictures, DrawnAsDescribed)
{
    // Check boxes: a 2-pixel outline in (212, 236, 244); "on" adds the inner square inset by 6.
    const juce::Colour edge (212, 236, 244);
    const auto off = getAppPicture ("checkbox_off.png");
    const auto on = getAppPicture ("checkbox_on.png");
    for (const auto& box : { off, on })
    {
        // Columns 0 and 1 are the left outline and 31 is the last column of the right one. Columns
        // 2 and 5 are the two ends of the clear gap, which both boxes have.
        EXPECT_EQ (box.getPixelAt (0, 16), edge);
        EXPECT_EQ (box.getPixelAt (1, 16), edge);
        EXPECT_EQ (box.getPixelAt (31, 16), edge);
        EXPECT_EQ (box.getPixelAt (2, 16).getAlpha(), 0);
        EXPECT_EQ (box.getPixelAt (5, 16).getAlpha(), 0);
    }
    EXPECT_EQ (off.getPixelAt (16, 16).getAlpha(), 0);
    // An inset of 6 in a 32-pixel box leaves 6 to 25 for the inner square, so 25 is its last pixel
    // and 26 is clear again.
    EXPECT_EQ (on.getPixelAt (6, 6), edge);
    EXPECT_EQ (on.getPixelAt (25, 25), edge);
    EXPECT_EQ (on.getPixelAt (26, 26).getAlpha(), 0);

    // Warning badge: an orange diamond with a black mark in the middle.
    const auto badge = getAppPicture ("warning_badge.png");
    EXPECT_EQ (badge.getPixelAt (6, 16), juce::Colour (247, 161, 81));
    EXPECT_EQ (badge.getPixelAt (16, 12), juce::Colour (0, 0, 0));
    EXPECT_EQ (badge.getPixelAt (1, 1).getAlpha(), 0);

    // Save dialog steps: down for Next, up for Prev, in their four state colours.
    const std::pair<const char*, juce::Colour> states[] = {
        { "normal", { 225, 248, 255 } },
        { "over", { 255, 255, 255 } },
        { "down", { 248, 169, 96 } },
        { "disabled", { 42, 46, 54 } },
    };
    for (const auto& [state, colour] : states)
    {
        SCOPED_TRACE (state);
        const auto next = getAppPicture (juce::String ("save_next_") + state + ".png");
        const auto prev = getAppPicture (juce::String ("save_prev_") + state + ".png");
        // Near the flat top the triangle is wide and covers the middle column. Lower down it has
        // narrowed, so x 3 is already outside it. Prev is the same shape upside down, hence the
        // swapped rows.
        EXPECT_EQ (next.getPixelAt (10, 4), colour);
        EXPECT_EQ (next.getPixelAt (3, 8).getAlpha(), 0); // the point is at the bottom
        EXPECT_EQ (prev.getPixelAt (10, 8), colour);
        EXPECT_EQ (prev.getPixelAt (3, 3).getAlpha(), 0); // the point is at the top
    }
    const auto arrow = getAppPicture ("save_arrow.png");
    // Row 25 is halfway down the 50-pixel picture, inside the arrow's body.
    EXPECT_EQ (arrow.getPixelAt (20, 25), juce::Colour (213, 225, 228));
    EXPECT_EQ (arrow.getPixelAt (60, 10).getAlpha(), 0);

    // Favourite stars: filled grey, and only an outline.
    const auto starOn = getAppPicture ("favourite_on.png");
    const auto starOff = getAppPicture ("favourite_off.png");
    EXPECT_EQ (starOn.getPixelAt (16, 17), juce::Colour (170, 170, 170));
    // The same spot that is grey in the filled star must be clear here, so only the outline can be
    // drawn.
    EXPECT_EQ (starOff.getPixelAt (16, 17).getAlpha(), 0);

    // "Load to Device" tags: a face in the state's colour, pointing left, with a punched hole; the
    // restore badge: a yellow disc.
    const std::pair<const char*, juce::Colour> tags[] = {
        { "normal", { 212, 236, 243 } },
        { "over", { 236, 250, 255 } },
        { "down", { 246, 171, 109 } },
        { "disabled", { 110, 118, 128 } },
    };
    for (const auto& [state, colour] : tags)
    {
        SCOPED_TRACE (state);
        const auto tag = getAppPicture (juce::String ("load_to_device_") + state + ".png");
        // The middle of the 254 by 46 tag, away from the hole near the left end and from both
        // edges.
        EXPECT_EQ (tag.getPixelAt (127, 23), colour);
        EXPECT_EQ (tag.getPixelAt (19, 23).getAlpha(), 0);    // the hole
        EXPECT_EQ (tag.getPixelAt (2, 3).getAlpha(), 0);      // beside the point
        // Only the opacity is checked, four pixels from the right edge; it shows that this end
        // does not taper as the left one does.
        EXPECT_EQ (tag.getPixelAt (250, 23).getAlpha(), 255); // the square end
    }
    const auto restore = getAppPicture ("effect_restore.png");
    // High on the disc's centre column, while the corner pixel below lies outside the circle.
    EXPECT_EQ (restore.getPixelAt (36, 8), juce::Colour (244, 215, 90));
    EXPECT_EQ (restore.getPixelAt (1, 1).getAlpha(), 0);

    // The empty unit's amp: a dark plate in a white frame, white letters across its middle.
    const auto amp = getAppPicture ("efx_bypassAMP5.png");
    EXPECT_EQ (amp.getPixelAt (4, 48), juce::Colour (255, 255, 255));
    // This point and the next lie 12 pixels from the top and from the bottom of the 96-pixel
    // plate, above and below the band of letters.
    EXPECT_EQ (amp.getPixelAt (34, 12), juce::Colour (34, 39, 46));
    EXPECT_EQ (amp.getPixelAt (34, 84), juce::Colour (34, 39, 46));
    // The letters are counted, not sampled, so their exact shapes do not matter: more than 40 of
    // the 1248 pixels in the band must be near white. The band starts at x 8, clear of the frame
    // pixel checked at x 4, and stops 8 short of the right edge.
    EXPECT_GT (countPixelsNear (amp, { 8, 36, 52, 24 }, juce::Colours::white, 8), 40);
    EXPECT_EQ (amp.getPixelAt (0, 0).getAlpha(), 0);
}
