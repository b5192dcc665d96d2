// How a pedal draws itself: the body, the header, the lamp and then the first face that applies
// (warning, output-up, looper, player or the parameter columns), in design units scaled to the
// pedal's width.

#include "pages/editor/EffectPedalComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"

#include <cmath>
#include <cstdio>

namespace
{
const juce::Colour darkText (52, 59, 61);
// Also the fill of the display panel, so text in this colour on a dark bar looks cut out of the
// bar.
const juce::Colour lightText (216, 247, 255);
const juce::Colour bodyColour (54, 66, 80);
const juce::Colour headerRule (26, 30, 36);
const juce::Colour slotSelected (247, 170, 103);
const juce::Colour slotNormal (203, 218, 222);

// The first two are among the bits getFace counts as warnings; warningFace can tell them apart
// only because getFace leads there for both.
constexpr uint32_t emptySlotFlag = 1u << 0;
constexpr uint32_t missingFlag = 1u << 4;
constexpr uint32_t abMarkFlag = 1u << 8;
} // namespace

// Lives for a single paint call: it holds references to the pedal, its record and the graphics
// context, and copies the scale and the half.
class EffectPedalComponent::Painter
{
public:
    Painter (EffectPedalComponent& p, juce::Graphics& graphics)
        : pedal (p)
        , g (graphics)
        , s (p.scale)
        , record (p.record)
        , half (p.half)
    {
    }

    void paint()
    {
        // The body goes first because it fills the panel the faces are drawn on. The warning and
        // output-up faces leave before the name plate, since they use its space and place any name
        // themselves.
        body();
        header();
        lamp();
        const auto face = pedal.getFace();
        if (face == Face::warning)
            return warningFace();
        if (face == Face::outputUp)
            return outputUpFace();
        namePlate();
        if (face == Face::looper)
            looperFace();
        else if (face == Face::player)
            playerFace();
        else
            parameterColumns();
    }

private:
    // Truncates to whole pixels, and area does so for position and size separately. At scale 1.5
    // an x of 15 and a width of 15 both become 22, so the right edge is 44, while u (30) is 45.
    int u (double n) const { return (int) (n * s); }
    juce::Rectangle<int> area (double x, double y, double w, double h) const
    {
        return { u (x), u (y), u (w), u (h) };
    }
    juce::Font font (double height, bool bold) const
    {
        return getAppFont ((float) (height * s), bold ? 1 : 0);
    }

    // x and y are design units. At the default 0.5 two picture pixels make one design unit, so a
    // picture 48 pixels wide covers 36 pixels at scale 1.5. A picture that cannot be loaded is
    // left out and the rest of the face still appears.
    void picture (const char* name, double x, double y, double pictureScale = 0.5)
    {
        const auto image = getAppPicture (name);
        if (image.isValid())
            g.drawImageTransformed (image, juce::AffineTransform::scale ((float) (pictureScale * s))
                                               .translated ((float) (x * s), (float) (y * s)));
    }

    // Works in floats, so unlike area it does not round to whole pixels; the thickness grows with
    // the pedal.
    void frame (double x, double y, double w, double h, double thickness)
    {
        g.drawRect (
            juce::Rectangle<float> ((float) (x * s), (float) (y * s), (float) (w * s), (float) (h * s)),
            (float) (thickness * s));
    }

    // The ends scale but the stroke stays one pixel wide at every size.
    void line (double x1, double y1, double x2, double y2)
    {
        g.drawLine ((float) (x1 * s), (float) (y1 * s), (float) (x2 * s), (float) (y2 * s), 1.0f);
    }

    // Keeps the font as it is and ends text that is too long with an ellipsis.
    void text (const juce::String& t, juce::Rectangle<int> r,
               juce::Justification j = juce::Justification::centred)
    {
        g.drawText (t, r, j, true);
    }

    // Squeezes the text horizontally down to minimumScale before shortening it, and may wrap it
    // onto the given number of lines. A minimum of 0 takes JUCE's default.
    void fitted (const juce::String& t, juce::Rectangle<int> r, int lines, float minimumScale,
                 juce::Justification j = juce::Justification::centred)
    {
        g.drawFittedText (t, r, j, lines, minimumScale);
    }

    void body()
    {
        g.setColour (bodyColour);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) pedal.getWidth(), (float) (168.0 * s), 4.0f);
        // The plate behind the foot switch follows the same test as the switch's visibility in
        // refresh, so an unfilled record shows neither.
        if (record.filled != 0)
            g.fillRoundedRectangle ((float) (25.0 * s), (float) (204.0 * s), (float) (190.0 * s),
                                    (float) (48.0 * s), (float) (4.0 * s));

        g.setColour (lightText);
        // The panel ends at 36 + 66 = 102 design units, just above the knobs, which resized places
        // at 104.
        g.fillRoundedRectangle ((float) (10.0 * s), (float) (36.0 * s), (float) (220.0 * s),
                                (float) (66.0 * s), 4.0f);
        g.setColour (headerRule);
        g.drawLine (0.0f, (float) (22.0 * s), (float) pedal.getWidth(), (float) (22.0 * s),
                    (float) (3.0 * s));
    }

    void header()
    {
        g.setColour (pedal.selected.load() ? slotSelected : slotNormal);
        g.setFont (font (15, true));
        text (juce::String (pedal.slotIndex + 1), area (8, 3, 16, 16));
        // A Right pedal has no type button, so it gets the slot number alone.
        if (half == PedalHalf::Right)
            return;
        line (32, 10, 92, 10);
        text (TRANS ("TYPE"), area (100, 3, 40, 16));
        line (164, 10, 220, 10);
        // Four short strokes beside the word; together they fill the area from 100 to 160 that
        // resized gives the transparent type button.
        for (double y : { 8.0, 10.0, 12.0, 14.0 })
            line (144, y, 156, y);
    }

    void lamp()
    {
        if (record.filled == 0)
            return;
        // The two halves of one unit have separate lamps: Right follows secondFlag, Left and Whole
        // follow on.
        const bool lit = half == PedalHalf::Right ? record.secondFlag != 0 : record.on != 0;
        // The width is in pixels and picture multiplies by the scale, so it is divided out first:
        // 360 pixels at scale 1.5 give 180 / 1.5 - 12 = 108.
        const double left = pedal.getWidth() * 0.5 / s - 12.0;
        picture (lit ? "pedal_lamp_lit.png" : "pedal_lamp_dark.png", left, 174);
    }

    void warningFace()
    {
        // Tested first because several warning bits may be set at once: an empty slot wins over a
        // missing effect, and what remains gets the name with the overflow text.
        if ((record.flags & emptySlotFlag) != 0)
            return picture ("pedal_empty_slot.png", 18, 56);

        g.setColour (darkText);
        frame (14, 40, 212, 58, 4);
        g.setFont (font (15, true));
        if ((record.flags & missingFlag) != 0)
        {
            picture ("pedal_question.png", 26, 54);
            g.setColour (darkText);
            fitted (TRANS ("MISSING EFFECT\nNOT FOUND"), area (52, 54, 160, 30), 2, 0.7f);
            return;
        }
        picture ("warning_triangle.png", 20, 48);
        g.setColour (darkText);
        text (juce::String::fromUTF8 (record.name.c_str()), area (52, 48, 160, 16));
        fitted (TRANS ("PROCESS OVERFLOW CHANGE EFFECT"), area (52, 64, 160, 30), 2, 0.7f);
    }

    void outputUpFace()
    {
        // Drawn at full scale instead of the usual half; the name is then written over it.
        picture ("pedal_output_up.png", 40, 56, 1.0);
        g.setColour (darkText);
        g.setFont (font (24, true));
        text (juce::String::fromUTF8 (record.name.c_str()), area (48, 60, 164, 24));
    }

    void namePlate()
    {
        const bool right = half == PedalHalf::Right;
        // The plate sits left on a Right pedal and right on the others, whose left side is taken
        // by the second name in brackets.
        picture (half == PedalHalf::Whole  ? "pedal_plate_whole.png"
                 : half == PedalHalf::Left ? "pedal_plate_left.png"
                                           : "pedal_plate_right.png",
                 right ? 16 : 104, 42);
        // The letter reads the same secondFlag as the Right pedal's lamp, so B goes with a lit
        // lamp and A with a dark one.
        if (right && (record.flags & abMarkFlag) != 0)
        {
            g.setColour (darkText);
            g.setFont (font (15, true));
            text (record.secondFlag == 0 ? "A" : "B", area (190, 42, 20, 16));
        }

        g.setColour (lightText);
        g.setFont (font (15, true));
        text (EffectPedalValues::nameShownBy (record.name, half),
              right ? area (32, 42, 96, 16) : area (110, 42, 96, 16));

        if (!right)
        {
            g.setColour (darkText);
            g.setFont (font (14, true));
            text ("[" + juce::String::fromUTF8 (record.secondName.c_str()) + "]", area (10, 42, 96, 15));
        }
    }

    // Leaves the colour dark for the caller but the font at 10 units, so text drawn after it needs
    // its own setFont.
    void holdTag (double x, double y, double w)
    {
        g.setColour (darkText);
        g.fillRect (area (x, y, w, 12));
        g.setColour (lightText);
        g.setFont (font (10, false));
        fitted ("HOLD", area (x, y, w, 12), 1, 0.7f);
        g.setColour (darkText);
    }

    void looperFace()
    {
        g.setColour (darkText);
        // The Right half labels its two actions the same way in every state; the state text
        // belongs to the other half or to a Whole pedal.
        if (half == PedalHalf::Right)
        {
            g.setFont (font (24, true));
            text ("STOP", area (42, 72, 80, 20), juce::Justification::topLeft);
            text ("CLEAR", area (146, 72, 80, 20), juce::Justification::topLeft);
            picture ("pedal_press.png", 16, 74);
            picture ("pedal_switch_mark.png", 120, 85);
            holdTag (114, 68, 26);
            return;
        }

        const bool whole = half == PedalHalf::Whole;
        const auto state = record.looperState;
        const char* stateText = EffectPedalValues::looperStateText (state, half);
        // A Whole pedal shifts the state box left to end at 16 + 164 = 180, which frees the space
        // from 188 for the stop or clear label.
        const double x = whole ? 16 : 40;
        g.setFont (font (30, true));
        text (stateText, area (x, 62, 164, 37));
        // States below 3 get here only on a Left half, because getFace asks for more than 2 on the
        // others. Left in state 1 or 8 shows the press picture, Left in state 5 a frame, and Whole
        // in state 8 a frame as well.
        if (state < 3 || (state == 8 && !whole))
            picture ("pedal_press.png", 70, 68);
        else
            frame (x, 62, 164, 37, 4);

        if (!whole)
            return;
        picture ("pedal_press.png", 192, 74);
        g.setFont (font (13, false));
        // In state 8 the second action is a held press that clears; in the other states it is STOP
        // with two press pictures side by side.
        if (state == 8)
        {
            text ("CLEAR", area (188, 62, 40, 12));
            holdTag (208, 80, 20);
        }
        else
        {
            text ("STOP", area (188, 62, 40, 12));
            picture ("pedal_press.png", 212, 74);
        }
    }

    void playerFace()
    {
        g.setColour (darkText);
        g.setFont (font (30, true));
        text ("PLAY", area (40, 62, 164, 37));
        frame (40, 62, 164, 37, 4);
    }

    void parameterColumns()
    {
        const auto tempo = pedal.controller.getGlobalTempo();
        // In pixels, as setOrigin needs: at 240 pixels wide the step is (240 - 16) / 4 = 56, which
        // puts the columns at 16, 72, 128 and 184.
        const double step = (pedal.getWidth() - 16.0 * s) / 4.0;
        double x = 16.0;
        for (size_t k = 0; k < record.knobs.size() && k < (size_t) knobCount; ++k, x += step)
        {
            const auto& entry = record.knobs[k];
            // The loop header still advances x, so an unused parameter leaves a gap and the later
            // columns stay above their knobs; refresh hides the knob by the same name.
            if (entry.name == "Dummy")
                continue;
            // setOrigin adds to the current origin, so without restoring it after each column the
            // shifts would pile up. The colour and font are restored too.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin ((int) x, 0);
            column (entry, tempo);
        }
    }

    // Draws at x 0 of the origin set by the caller, 42 units wide. A fader is complete in its own
    // branch; the other kinds draw their value first and share the name line at the end.
    void column (const EffectKnobData& entry, uint32_t tempo)
    {
        const auto name = juce::String::fromUTF8 (entry.name.c_str());
        const auto valueText = juce::String::fromUTF8 (entry.valueText.c_str());
        const auto plain = font (13, false);
        g.setColour (darkText);
        g.setFont (plain);

        if (EffectPedalValues::isFader (record, entry))
        {
            const auto f = EffectPedalValues::positionOf (entry, tempo);
            g.fillRect (area (32, 62, 6, 35));
            for (int j = 0; j <= 4; ++j)
            {
                // Five ticks over the 35 units of the track, at 62, 70.75, 79.5, 88.25 and 97.
                const double y = 62.0 + j * 35.0 / 4.0;
                g.drawLine ((float) (31 * s), (float) (y * s), (float) (39 * s), (float) (y * s),
                            (float) (2 * s));
            }
            // The handle is 6 high, so it travels 35 - 6 = 29: position 1 puts it at 62, 0.5 at
            // 76.5 and 0 at 91, where its lower edge meets the track's end at 97.
            const double y = 62.0 + 29.0 * (1.0 - f);
            frame (30, y, 10, 6, 1);
            g.setColour (lightText);
            frame (31, y + 1, 8, 4, 1);
            g.setColour (darkText);
            // 29.4 units, so the right-aligned texts stop short of the ticks, which begin at 31.
            const double w = 0.7 * 42;
            fitted (name, area (0, 61, w, 11), 1, 0.0f, juce::Justification::centredRight);
            fitted (valueText, area (0, 88, w, 11), 1, 0.0f, juce::Justification::centredRight);
            return;
        }

        juce::Font valueFont = plain;
        if (entry.noteCode != 0)
        {
            if (const auto* note = EffectPedalValues::notePictureFor (entry.noteCode))
            {
                picture (note, 12, 74);
                g.setColour (darkText);
                g.setFont (font (16, false));
                valueFont = font (16, false);
                // A multiplier of 4 is written as x4 beside the picture; with 0 the picture stands
                // alone.
                if (entry.noteCode == 0x19 && entry.noteMultiplier > 0)
                    text ("x" + juce::String ((int) entry.noteMultiplier), area (28, 78, 30, 16),
                          juce::Justification::centredLeft);
                else if (entry.noteCode == 0x1933 || entry.noteCode == 0x1A33)
                    text ("3", area (28, 78, 16, 16));
            }
            else
            {
                // The value area stays blank for such a code, but the name below is still drawn.
                // The message is repeated at each repaint of the column.
                std::printf ("Warning: Unknown note value (0x%X)!\n", (unsigned) entry.noteCode);
                std::fflush (stdout);
            }
        }
        else if (entry.flag1)
        {
            // Text without a bar, in a larger bold font that the P mark below then uses too.
            valueFont = font (14, true);
            g.setFont (valueFont);
            fitted (valueText, area (0, 88, 42, 11), 1, 0.6f);
        }
        else
        {
            const auto f = EffectPedalValues::barFractionOf (entry, tempo);
            g.drawRect (area (0, 74, 42, 10), 1);
            // The fill is a float rectangle, so it moves smoothly with the fraction: 0.5 covers 21
            // of the 42 units.
            g.fillRect (
                juce::Rectangle<float> (0.0f, (float) (74 * s), (float) (f * 42 * s), (float) (10 * s)));
            fitted (valueText, area (0, 88, 42, 11), 1, 0.6f);
        }

        const bool pMark = entry.flag3;
        // The mark takes the first 10 units of the name line, and the name is moved to the
        // remaining 32.
        if (pMark)
        {
            g.setColour (darkText);
            g.fillRect (area (0, 60, 10, 11));
            g.setColour (lightText);
            g.setFont (valueFont);
            text ("P", area (0, 61, 10, 11));
            g.setColour (darkText);
        }
        if (entry.flag2)
        {
            g.setColour (darkText);
            g.fillRect (area (0, 60, 42, 11));
            // The light colour is kept on purpose past this block: the name that follows is drawn
            // light on the dark strip.
            g.setColour (lightText);
        }
        // The branches above may have left a larger or bold font set.
        g.setFont (plain);
        fitted (name, pMark ? area (10, 61, 32, 11) : area (0, 61, 42, 11), 1, 0.6f);
    }

    EffectPedalComponent& pedal;
    juce::Graphics& g;
    const double s;
    const EffectPedalData& record;
    const uint32_t half;
};

void EffectPedalComponent::paint (juce::Graphics& g)
{
    Painter (*this, g).paint();
}

EffectPedalComponent::Face EffectPedalComponent::getFace() const
{
    constexpr uint32_t warningFlags = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 9);
    constexpr uint32_t playerFlag = 1u << 5;
    constexpr uint32_t looperFlag = 1u << 7;
    constexpr uint32_t outputUpFlag = 1u << 10;
    // The order decides when several bits are set. A warning or output-up face stays even while
    // showingValues is on; only the looper and player faces give way to the columns.
    if ((record.flags & warningFlags) != 0)
        return Face::warning;
    if ((record.flags & outputUpFlag) != 0)
        return Face::outputUp;
    // A Left half shows the looper face in any state, Whole and Right only above state 2. In state
    // 2 a Left pedal therefore shows its state while the Right one goes on to the tests below.
    if ((record.flags & looperFlag) != 0 && (record.looperState > 2 || half == PedalHalf::Left) &&
        !showingValues)
        return Face::looper;
    if ((record.flags & playerFlag) != 0 && record.on != 0 && !showingValues)
        return Face::player;
    return Face::columns;
}
