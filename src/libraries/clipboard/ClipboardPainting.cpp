// How the Clipboard paints its rows and renders their icon strips.

#include "libraries/clipboard/ClipboardComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/formats/BinaryFormat.h"
#include "controller/ClipOperations.h"
#include "controller/DeviceStatus.h"

namespace
{
const juce::Colour cellBackground (113, 137, 152);
const juce::Colour selectionFrame (246, 171, 109);
const juce::Colour text (0, 0, 0);
const juce::Colour loadText (51, 64, 75);
const juce::Colour overloadText (139, 0, 0);
const juce::Colour strip (40, 47, 57);

// An id that counts as missing without a look at the installed effects.
constexpr uint32_t invalidId = 0xFFFFFFFF;
// Opacity of the number, name and strip of a clip with incompatible effects; its load figure keeps
// full strength.
constexpr float dimmed = 0.3f;

/** One unit of a strip: how wide it is and what it shows. */
struct StripUnit
{
    enum class Look
    {
        missing,
        icon,
        empty
    };
    // A unit that is neither missing nor has a usable icon keeps these defaults and shows as a
    // plain piece of line.
    Look look = Look::empty;
    int width = 12;
    juce::Image icon;
};
} // namespace

// Works in two passes: the first settles each unit's look and width, the second draws, because the
// starting x depends on the total width. The picture starts transparent, so the row's background
// shows around the strip.
juce::Image ClipboardComponent::renderClipImage (const ClipData& clip) const
{
    // An index among the visible columns, counted from 0, not a column id as in paintCell.
    const auto column = getHeader().getColumnPosition (2);
    const int W = column.getWidth();
    const int H = getRowHeight();
    if (W < 1 || column.getHeight() < 1 || H < 1)
        return {};

    juce::Image picture (juce::Image::ARGB, W, H, true);
    if (clip.effects.empty())
        return picture;

    const bool colourIcons = highestSetBit (status.getEffectGenerationMask()) >= 2;
    const auto installed = clipOperations.getInstalledEffects();

    std::vector<StripUnit> units;
    for (auto* effect : clip.effects)
    {
        // Null entries take no width in the strip.
        if (effect == nullptr)
            continue;
        StripUnit unit;
        const auto id = effect->effectId;
        const auto* onDevice = id != 0 ? findEffectById (installed, id) : nullptr;
        // Id 0 is never missing, invalidId always is; another id must be in the installed list
        // with the state installed.
        const bool missing =
            id == invalidId ||
            (id != 0 && (onDevice == nullptr || onDevice->installState != VfxEffect::installed));
        if (missing)
        {
            unit.look = StripUnit::Look::missing;
            // Room for a 12 pixel line at each end with 22 pixels between them.
            unit.width = 46;
        }
        else if (const auto icon = effect->icon.getImage(); icon != nullptr && icon->isValid())
        {
            unit.look = StripUnit::Look::icon;
            // Half size, but at least 1 pixel each way, so that a tiny icon still gives a valid
            // image.
            unit.icon =
                icon->rescaled (juce::jmax (1, icon->getWidth() / 2), juce::jmax (1, icon->getHeight() / 2),
                                juce::Graphics::mediumResamplingQuality);
            // Six pixels of line on each side: an icon 80 wide is drawn 40 wide in a unit of 52.
            unit.width = unit.icon.getWidth() + 12;
        }
        units.push_back (std::move (unit));
    }

    // Centred by the widths the units are drawn with, so that the strip sits in the middle of the
    // column whatever it holds.
    int total = 0;
    for (const auto& unit : units)
        total += unit.width;
    // Units of 46, 52 and 12 make 110; in a column of 200 they start at x = 45. A strip wider than
    // the column starts at 0 and loses its right end.
    int x = juce::jmax (0, (W - total) / 2);
    // Top of the 6 pixel line: 30 for a row height of 67. The units share it, so their line pieces
    // join into one chain.
    const int lineY = (H - 6) / 2;

    const auto triangle = getAppPicture ("clipboard_warning.png");
    juce::Graphics g (picture);
    g.setColour (strip);
    for (const auto& unit : units)
    {
        if (x >= W)
            break;
        // Restored at the end of each pass. Clip regions only shrink, so without this the second
        // unit would have nothing left to draw in. The colour set before the loop is part of the
        // saved state and stays.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (x, 0, unit.width, H);
        switch (unit.look)
        {
            case StripUnit::Look::missing:
                // The last argument uses the picture's alpha as a mask filled with the strip
                // colour.
                if (triangle.isValid())
                    g.drawImage (triangle, x + 2, (H - 44) / 2, triangle.getWidth() / 2,
                                 triangle.getHeight() / 2, 0, 0, triangle.getWidth(), triangle.getHeight(),
                                 true);
                g.fillRect (x, lineY, 12, 6);
                g.fillRect (x + unit.width - 12, lineY, 12, 6);
                break;
            case StripUnit::Look::icon:
                // Single-colour icons are shapes in the strip's colour; colour icons keep their own.
                g.drawImageAt (unit.icon, x + 6, (H - unit.icon.getHeight()) / 2, !colourIcons);
                g.fillRect (x, lineY, 6, 6);
                g.fillRect (x + unit.width - 6, lineY, 6, 6);
                break;
            case StripUnit::Look::empty:
                g.fillRect (x, lineY, unit.width, 6);
                break;
        }
        x += unit.width;
    }
    return picture;
}

void ClipboardComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    g.setColour (cellBackground);
    for (int i = 0; i < getHeader().getNumColumns (true); ++i)
    {
        // Each cell stops one pixel short at the right and bottom, which leaves thin grid lines
        // between cells.
        const auto column = getHeader().getColumnPosition (i);
        g.fillRect (column.getX(), 0, column.getWidth() - 1, height - 1);
    }

    // Set outside the test because the drop mark below uses this colour on unselected rows too.
    g.setColour (selectionFrame);
    if (selected)
        g.drawRect (0, 0, width - 1, height - 1, 2);
    // insertIndex counts the gaps between rows, so 3 draws the mark along the lower edge of row 2.
    if (itemDragOver && insertIndex - 1 == row)
        g.fillRect (0, height - 3, width, 2);
}

void ClipboardComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int, bool)
{
    // A repaint may still ask for a row that has just gone; both the index and the records must
    // hold it.
    if (row < 0 || row >= tree.getNumChildren() || (size_t) row >= clips.size())
        return;
    const auto& clip = clips[(size_t) row];
    const bool dim = clipOperations.clipHasIncompatibleEffects (clip);
    const auto textColour = dim ? text.withAlpha (dimmed) : text;
    const int height = getRowHeight();

    switch (columnId)
    {
        case 1:
            g.setFont (getAppFont (20.0f, juce::Font::bold));
            g.setColour (textColour);
            g.drawText (formatRowNumber (row), 8, 0, width - 16, height, juce::Justification::centred, false);
            break;
        case 2:
        {
            g.setFont (getAppFont (20.0f, juce::Font::bold));
            g.setColour (textColour);
            // One line only, squeezed to no less than 70% of its width before it is shortened.
            g.drawFittedText (juce::String::fromUTF8 (clip.name.c_str()), 12, 0, width - 24, height,
                              juce::Justification::centredLeft, 1, 0.7f);

            const auto load = clipOperations.getDspLoadPercent (clip);
            g.setFont (getAppFont (13.0f, juce::Font::bold));
            // The patch's load is a fraction, the clip's a percentage: 0.6 and 45 give 105, shown
            // as overload, while exactly 100 is not. The test uses the unrounded load, the text
            // the rounded one.
            g.setColour (editingPatchLoad * 100.0f + load > 100.0f ? overloadText : loadText);
            g.drawText (juce::String (juce::roundToInt (load)) + "%", 12, 42, 80, 16,
                        juce::Justification::centredLeft, true);
            break;
        }
        case 3:
            // The strips are a separate list, so their length is checked as well; a row without a
            // valid strip leaves the cell empty.
            if ((size_t) row < rowImages.size() && rowImages[(size_t) row].isValid())
            {
                g.setOpacity (dim ? dimmed : 1.0f);
                g.drawImageAt (rowImages[(size_t) row], 0, 0);
            }
            break;
        default:
            break;
    }
}

void ClipboardComponent::paintOverChildren (juce::Graphics& g)
{
    // The base class paints first, so that the file drop frame lies on top.
    juce::TableListBox::paintOverChildren (g);
    if (fileDragOver)
    {
        g.setColour (selectionFrame);
        // Frames the rows' area only, leaving the header out.
        g.drawRect (getViewport()->getBounds(), 2);
    }
}
