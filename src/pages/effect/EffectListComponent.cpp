/*
 * Shows the effects installed on the device as a sortable table and turns clicks, menu choices and
 * drops into library calls. updateRows copies the library's records into rows; sorting and
 * painting work on those copies, while loading and deleting go back to the live record by effect
 * id through findInstalled. Device callbacks post their work through handOver, so rows is changed
 * on the message thread, where painting reads it without a lock. A mouse click passes through
 * cellClicked, cellClickedWith and listBoxItemClickedAt, which remembers the row that a following
 * double click uses.
 */
#include "pages/effect/EffectListComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "app/widgets/DeviceScreen.h"
#include "app/widgets/DeviceText.h"
#include "app/widgets/FollowDeviceState.h"
#include "catalogue/effects/VfxEffect.h"
#include "catalogue/effects/VfxEffectList.h"
#include "catalogue/server/ServerConnection.h"
#include "libraries/effectpool/EffectPoolComponent.h"
#include "pages/effect/EffectPropertiesContent.h"

#include <algorithm>

namespace
{
const juce::Colour white (255, 255, 255);
const juce::Colour grey (153, 153, 153);
const juce::Colour oddRightHalf (33, 38, 45);
const juce::Colour outline (0, 255, 255);
const juce::Colour dialogBackground (28, 32, 38);

/** The restore badge over the icon of a deleted module. */
constexpr const char* restoreBadge = "effect_restore.png";
constexpr const char* favouriteOff = "favourite_off.png";

// One header column. The constructor adds them in array order, and that order decides which cells
// paintRowBackground tints.
struct Column
{
    int id;
    const char* title;
    int width, minimum, maximum;
    bool sortable;
};

// Power, Use and Fav have equal minimum and maximum widths, which pins them although the
// constructor flags each column as resizable.
const Column columns[] = {
    { EffectListComponent::categoryColumn, "Category", 160, 160, 256, true },
    { EffectListComponent::effectColumn, "Effect", 170, 160, 256, true },
    { EffectListComponent::powerColumn, "Power", 96, 96, 96, true },
    { EffectListComponent::commentColumn, "Comment", 180, 180, 1000, false },
    { EffectListComponent::useColumn, "Use", 80, 80, 80, true },
    { EffectListComponent::favColumn, "Fav", 64, 64, 64, true },
};

// x and y are unscaled pixels, because the translation is applied after the scaling: a 40 by 40
// picture at (22, 18) covers 20 by 20 pixels from exactly that point.
void drawHalfScale (juce::Graphics& g, const juce::Image& picture, float x, float y)
{
    if (picture.isValid())
        g.drawImageTransformed (picture, juce::AffineTransform::scale (0.5f).translated (x, y));
}

// Tie-break for the Use and Fav sorts. It ascends whichever way the column is sorted, so rows with
// equal counts or equal stars keep their order among themselves when the direction flips.
bool byCategoryThenLowId (const EffectListRow& a, const EffectListRow& b)
{
    if (a.category != b.category)
        return a.category < b.category;
    return a.lowId() < b.lowId();
}
} // namespace

EffectListComponent::EffectListComponent (DeviceStatus& deviceStatus, EffectLibrary& effectLibrary,
                                          EffectPoolComponent* pool)
    : juce::TableListBox ({}, nullptr)
    , status (deviceStatus)
    , library (effectLibrary)
    , effectPool (pool)
{
    setRowHeight (rowHeight);
    setHeaderHeight (headerHeight);
    setMultipleSelectionEnabled (false);

    auto& header = getHeader();
    for (const auto& c : columns)
    {
        int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
        if (c.sortable)
            flags |= juce::TableHeaderComponent::sortable;
        // "Fav" is drawn as the star by the look and feel and stays untranslated.
        const juce::String title = c.id == favColumn ? juce::String (c.title) : juce::translate (c.title);
        header.addColumn (title, c.id, c.width, c.minimum, c.maximum, flags);
    }
    header.setStretchToFitActive (true);
    // Has to follow the addColumn loop, since the header marks a column it already holds.
    // updateRows reads this choice back from the header.
    header.setSortColumnId (categoryColumn, true);
    setModel (this);

    // Passing no callback as the last argument makes the box wait and return the answer;
    // deleteWithConfirmation needs that bool before it can go on.
    confirm = [] (const juce::String& title, const juce::String& message)
    {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, title, message, {}, {},
                                                   nullptr, nullptr);
    };
    makeProperties = [this] (uint32_t effectId)
    { return makeEffectPropertiesContent (status, library, effectId); };
    isEnglish = [] { return ServerConnection::getInstance().IsEnglish(); };

    // Registered last, once the header and the three functions above are set, because callbacks
    // may arrive on other threads from here on.
    status.addDelegate (this);
}

EffectListComponent::~EffectListComponent()
{
    status.removeDelegate (this);
    // The table outlives this model part of the object while it goes.
    setModel (nullptr);
}

// Null records and ids refused by isListed are skipped, so a row number is not an index into the
// library's list.
void EffectListComponent::updateRows()
{
    rows.clear();
    for (auto* effect : library.getInstalledEffects())
        if (effect != nullptr && EffectListRow::isListed (effect->effectId))
            rows.push_back (EffectListRow::fromEffect (*effect));
    // Taken in the same pass as the rows, so that the Power column sets their loads against the
    // budget of the same rebuild.
    dspCapacity = library.getDspCapacity();

    // Sorted here rather than through the header's asynchronous re-sort, so the rows are in order at once.
    const auto& header = getHeader();
    sortRows (rows, header.getSortColumnId(), header.isSortedForwards());
    // Makes the table ask getNumRows again. The repaint after it covers a rebuild that keeps the
    // row count but changes what the rows hold.
    updateContent();
    repaint();
}

// std::sort needs a strict ordering, so the comparators swap < and > for the two directions
// instead of negating a result, which would claim that equal rows precede each other. The sort is
// not stable: rows that tie completely, such as equal Power loads, may come out in either order.
void EffectListComponent::sortRows (std::vector<EffectListRow>& rows, int columnId, bool forwards)
{
    switch (columnId)
    {
        // The direction applies to the category alone. Ids 0x01000005, 0x01000003 and 0x02000009
        // sorted backwards give 0x02000009, 0x01000003, 0x01000005: category 2 first, then low ids
        // 3 and 5 still ascending.
        case categoryColumn:
            std::sort (rows.begin(), rows.end(),
                       [forwards] (const EffectListRow& a, const EffectListRow& b)
                       {
                           if (a.category != b.category)
                               return forwards ? a.category < b.category : a.category > b.category;
                           return a.lowId() < b.lowId();
                       });
            break;

        case effectColumn:
            std::sort (rows.begin(), rows.end(),
                       [forwards] (const EffectListRow& a, const EffectListRow& b)
                       {
                           // Compares the decoded text that the cell draws, not the raw device
                           // bytes, and ignores case.
                           const int order =
                               textFromDeviceBytes (a.name).compareIgnoreCase (textFromDeviceBytes (b.name));
                           return forwards ? order < 0 : order > 0;
                       });
            break;

        case powerColumn:
            std::sort (rows.begin(), rows.end(),
                       [forwards] (const EffectListRow& a, const EffectListRow& b)
                       { return forwards ? a.dspLoad < b.dspLoad : a.dspLoad > b.dspLoad; });
            break;

        case useColumn:
            std::sort (rows.begin(), rows.end(),
                       [forwards] (const EffectListRow& a, const EffectListRow& b)
                       {
                           // Counts are compared as signed numbers, so 0xFFFFFFFF ranks as -1,
                           // below 0.
                           const auto ua = (int32_t) a.usageCount, ub = (int32_t) b.usageCount;
                           if (ua != ub)
                               return forwards ? ua < ub : ua > ub;
                           return byCategoryThenLowId (a, b);
                       });
            break;

        case favColumn:
            std::sort (rows.begin(), rows.end(),
                       [forwards] (const EffectListRow& a, const EffectListRow& b)
                       {
                           // Forwards puts starred rows on top: here 1 comes before 0, where the
                           // other columns start with the smaller value.
                           if (a.favourite != b.favourite)
                               return forwards ? a.favourite > b.favourite : a.favourite < b.favourite;
                           return byCategoryThenLowId (a, b);
                       });
            break;

        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Painting

void EffectListComponent::paintOverChildren (juce::Graphics& g)
{
    juce::TableListBox::paintOverChildren (g);

    // The frame is drawn before the device screen, so the screen ends up on top when there is no
    // connection.
    if (dragHover)
    {
        g.setColour (outline);
        g.drawRect (getLocalBounds(), 2);
    }

    if (!status.isConnected())
        drawDeviceScreen (g, getWidth(), getHeight(), status.getState());
}

int EffectListComponent::getNumRows()
{
    return (int) rows.size();
}

void EffectListComponent::selectedRowsChanged (int) {}

void EffectListComponent::listWasScrolled() {}

void EffectListComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    sortRows (rows, newSortColumnId, isForwards);
}

void EffectListComponent::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height,
                                              bool rowIsSelected)
{
    // The rows can be emptied or rebuilt between the table's own updates, so a number past the end
    // is left unpainted.
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;

    const bool even = rowNumber % 2 == 0;
    // Both shades come from the effect's own colour. Even rows keep 74 percent of its brightness
    // and odd rows 50, which makes the stripes.
    const auto base = rows[(size_t) rowNumber]
                          .colour.withMultipliedSaturation (even ? 0.85f : 0.8f)
                          .withMultipliedBrightness (even ? 0.74f : 0.5f);

    auto& header = getHeader();
    for (int position = 0; position < 6; ++position)
    {
        // position counts visible columns from the left and is not a ColumnId: 0 to 2 are
        // Category, Effect and Power in the order the constructor added them.
        const auto cell = header.getColumnPosition (position);
        if (cell.isEmpty())
            continue;
        if (position < 3)
        {
            // The 4 pixels left free on the right and at the bottom form the gaps between the
            // tinted blocks.
            g.setColour (base);
            g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height - 4);
        }
        else if (!even)
        {
            g.setColour (oddRightHalf);
            g.fillRect (cell.getX(), 0, cell.getWidth() - 4, height);
        }
    }

    if (rowIsSelected)
    {
        // Stops 4 pixels short of the row's height, level with the tinted blocks rather than with
        // the gap below them.
        g.setColour (outline);
        g.drawRect (0, 0, width - 1, height - 4, 2);
    }
}

void EffectListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                                     bool)
{
    if (rowNumber < 0 || rowNumber >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) rowNumber];
    const int h = getRowHeight();

    switch (columnId)
    {
        case categoryColumn:
            g.setFont (getAppFont (22.0f, juce::Font::bold));
            g.setColour (white);
            g.drawText (textFromDeviceBytes (row.categoryName), 32, 0, width - 40, h,
                        juce::Justification::centredLeft, false);
            // The bar takes the effect's undimmed colour, so it stands out from the darkened
            // background.
            g.setColour (row.colour);
            g.fillRect (12, 6, 8, height - 16);
            break;

        case effectColumn:
        {
            g.setFont (getAppFont (22.0f, juce::Font::bold));
            g.setColour (white);
            g.drawText (textFromDeviceBytes (row.name), 64, 0, width - 40, h,
                        juce::Justification::centredLeft, true);
            if (row.icon.isValid())
            {
                const float scale = 0.375f;
                // Centres the scaled icon on x = 32 and within the row's height. A 128 by 128 icon
                // becomes 48 by 48 and lands at x = 32 - 24 = 8 and y = (56 - 48) / 2 = 4. One
                // taller than the row is held at y = 0, so its top stays visible.
                const float x = 32.0f - (float) row.icon.getWidth() * scale / 2.0f;
                const float y = std::max (0.0f, ((float) h - (float) row.icon.getHeight() * scale) / 2.0f);
                g.drawImageTransformed (row.icon, juce::AffineTransform::scale (scale).translated (x, y));
            }
            if (row.installState == (int32_t) VfxEffect::deleted)
                drawHalfScale (g, getAppPicture (restoreBadge), 16.0f, 12.0f);
            break;
        }

        case powerColumn:
        {
            const float fraction = powerFraction (row.dspLoad, dspCapacity);
            g.setColour (white.withAlpha (0.23f));
            // A full bar is width - 12 pixels long: in a 96 pixel cell a fraction of 0.5 gives 84
            // * 0.5 = 42. It is painted before the figure, which may overlap it.
            g.fillRect (4, 16, (int) ((float) (width - 12) * fraction), 20);
            g.setFont (getAppFont (17.0f, juce::Font::plain));
            g.setColour (white);
            g.drawText (powerText (row.dspLoad, dspCapacity), 8, 0, width - 20, h,
                        juce::Justification::centredRight, true);
            break;
        }

        case commentColumn:
            g.setFont (getAppFont (15.0f, juce::Font::plain));
            g.setColour (grey);
            // Line breaks become spaces so that the text wraps by the cell's width, in at most
            // three lines. The final 0.0f selects JUCE's default limit for squeezing text
            // horizontally.
            g.drawFittedText (textFromDeviceBytes (row.description).replace ("\r", " ").replace ("\n", " "),
                              24, 8, width - 32, h - 16, juce::Justification::centredLeft, 3, 0.0f);
            break;

        case useColumn:
            g.setFont (getAppFont (15.0f, juce::Font::plain));
            g.setColour (grey);
            g.drawText (juce::String (row.usageCount), 8, 0, width - 16, h, juce::Justification::centred,
                        true);
            break;

        case favColumn:
            drawHalfScale (g,
                           getAppPicture (row.favourite != 0 ? AppPictureNames::favouriteOn : favouriteOff),
                           22.0f, 18.0f);
            break;

        default:
            break;
    }
}

float EffectListComponent::powerFraction (float dspLoad, uint32_t capacity)
{
    // dspCapacity is 0 until updateRows has run, and the division must not happen then.
    return capacity == 0 ? 0.0f : dspLoad / (float) capacity;
}

juce::String EffectListComponent::powerText (float dspLoad, uint32_t capacity)
{
    // Adding 0.5 before the truncating cast rounds to the nearest percent: 1 of 8 gives 12.5 + 0.5
    // = 13, shown as "13%".
    return juce::String ((int) (powerFraction (dspLoad, capacity) * 100.0f + 0.5f)) + "%";
}

// ---------------------------------------------------------------------------------------------------
// Clicks and the menu

void EffectListComponent::cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e)
{
    // Ctrl with a click counts as a popup click, so it opens the menu and does not reload a
    // deleted effect.
    cellClickedWith (rowNumber, columnId, e.mods.isRightButtonDown() || e.mods.isCtrlDown());
}

void EffectListComponent::cellClickedWith (int rowNumber, int columnId, bool popupClick)
{
    if (rowNumber >= 0 && rowNumber < (int) rows.size())
    {
        auto& row = rows[(size_t) rowNumber];
        if (columnId == favColumn)
        {
            library.toggleEffectFavorite (row.effectId);
            // The row is a copy, so its mark is flipped alongside the library's;
            // listBoxItemClickedAt repaints it. A popup click on the star flips it too, and the
            // menu opened afterwards captures the new mark.
            row.favourite = row.favourite != 0 ? 0 : 1;
        }
        else if (columnId == effectColumn && !popupClick && row.installState == (int32_t) VfxEffect::deleted)
        {
            if (auto* effect = findInstalled (row.effectId))
                library.addEffectToDevice (effect);
        }
    }
    listBoxItemClickedAt (rowNumber, popupClick);
}

void EffectListComponent::listBoxItemClickedAt (int row, bool popupClick)
{
    const int previous = lastClickedRow;
    lastClickedRow = row;
    repaintRow (row);
    repaintRow (previous);
    if (popupClick)
        showPopupMenu (row);
}

void EffectListComponent::cellDoubleClicked (int, int columnId, const juce::MouseEvent&)
{
    // The clicks that make up a double click have already acted on the star, so no dialog opens
    // there. Elsewhere the row is lastClickedRow, set by the preceding click.
    if (columnId != favColumn)
        showEffectProperties();
}

// Copies the fields by value, so the target stays usable after the rows are rebuilt or emptied.
std::optional<EffectListComponent::MenuTarget> EffectListComponent::captureRow (int row) const
{
    if (row < 0 || row >= (int) rows.size())
        return std::nullopt;
    const auto& r = rows[(size_t) row];
    return MenuTarget{ r.effectId, r.name, r.favourite, r.installState };
}

juce::PopupMenu EffectListComponent::buildPopupMenu (const MenuTarget& target) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (favoriteItem, juce::translate ("Favorite"), true, target.favourite != 0);
    if (target.installState == (int32_t) VfxEffect::deleted)
        menu.addItem (loadItem, juce::translate ("Load to Device"));
    else
        menu.addItem (deleteItem, juce::translate ("Delete from Device"));
    menu.addItem (propertiesItem, juce::translate ("Properties..."));
    return menu;
}

void EffectListComponent::showPopupMenu (int row)
{
    const auto target = captureRow (row);
    if (!target)
        return;

    // The menu answers later, when this component may already be deleted; the SafePointer then
    // reads as null. A result of 0 means the menu was closed without a choice.
    juce::Component::SafePointer<EffectListComponent> self (this);
    buildPopupMenu (*target).showMenuAsync (juce::PopupMenu::Options(),
                                            [self, captured = *target] (int result)
                                            {
                                                if (result != 0 && self != nullptr)
                                                    self->popupMenuFinished (result, captured);
                                            });
}

void EffectListComponent::popupMenuFinished (int result, const MenuTarget& target)
{
    // The rows may have changed while the menu was open: act on the effect, if it is still there.
    auto* effect = findInstalled (target.effectId);
    if (effect == nullptr)
        return;

    switch (result)
    {
        case favoriteItem:
            // The row to update is searched by id, because a sort or rebuild may have moved it
            // since the menu opened.
            library.toggleEffectFavorite (target.effectId);
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].effectId == target.effectId)
                {
                    // The controller inverts the record's mark as it is now: so does the row.
                    rows[i].favourite = rows[i].favourite != 0 ? 0 : 1;
                    repaintRow ((int) i);
                }
            break;

        case loadItem:
            library.addEffectToDevice (effect);
            break;

        case deleteItem:
            deleteWithConfirmation (target);
            break;

        case propertiesItem:
            showEffectProperties (target.effectId);
            break;

        default:
            break;
    }
}

// With untranslated texts, a name of "Lead" and 3 uses, English gives "Are you sure you want to
// delete Lead?" and then "Lead Usage: 3 Patches". Other languages put the name before the
// translated question and add no question mark.
juce::String EffectListComponent::deleteQuestion (const std::string& name, uint32_t usageCount, bool english)
{
    const auto text = textFromDeviceBytes (name);
    const auto question = juce::translate ("Are you sure you want to delete");
    const auto first = english ? question + " " + text + "?" : text + " " + question;
    const auto second = text + " " + juce::translate ("Usage:") + " " + juce::String (usageCount) + " " +
                        juce::translate ("Patches");
    return first + "\n" + second;
}

void EffectListComponent::deleteWithConfirmation (const MenuTarget& target)
{
    const auto* effect = findInstalled (target.effectId);
    if (effect == nullptr)
        return;

    // Everything needed from the record goes into the message before the box opens, because the
    // pointer may be stale once it closes.
    const auto message = deleteQuestion (effect->getName (true), effect->usageCount, isEnglish());
    if (!confirm (juce::translate ("VORN Tone Wright"), message))
        return;

    // The box ran a modal loop: the module may have gone meanwhile.
    if (findInstalled (target.effectId) != nullptr)
        library.deleteEffectFromDevice (target.effectId);
}

void EffectListComponent::showEffectProperties()
{
    // lastClickedRow is -1 before the first click, and the list may have become shorter since the
    // last one.
    if (lastClickedRow >= 0 && lastClickedRow < (int) rows.size())
        showEffectProperties (rows[(size_t) lastClickedRow].effectId);
}

void EffectListComponent::showEffectProperties (uint32_t effectId)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("Effect Properties");
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    auto content = makeProperties (effectId);
    // The factory has to return a component, as it is used straight away. It gets its size before
    // the launch because the dialog fits itself to its content.
    content->setSize (propertiesWidth, propertiesHeight);
    // Ownership passes to the launch options and from there to the window, so the unique_ptr has
    // to let go.
    options.content.setOwned (content.release());
    if (auto* window = options.launchAsync())
    {
        window->setTitleBarHeight (24);
        window->setTitleBarButtonsRequired (0, false);
        // The window deletes itself when closed; this SafePointer then turns null, and
        // getPropertiesWindow with it.
        propertiesWindow = window;
    }
}

// Linear search of the library's current list. The pointer belongs to the library, so look it up
// afresh after anything that may have changed the list instead of keeping it.
VfxEffect* EffectListComponent::findInstalled (uint32_t effectId) const
{
    for (auto* effect : library.getInstalledEffects())
        if (effect != nullptr && effect->effectId == effectId)
            return effect;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Drops

bool EffectListComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == EffectPoolComponent::dragDescription;
}

void EffectListComponent::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void EffectListComponent::itemDragMove (const SourceDetails&) {}

void EffectListComponent::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void EffectListComponent::itemDropped (const SourceDetails& details)
{
    if (details.description.toString() != EffectPoolComponent::dragDescription || effectPool == nullptr)
        return;
    // Loads the pool's own selection; the drag details serve to recognise the source.
    effectPool->loadSelectedToDevice();
    deselectAllRows();
    // JUCE may not call itemDragExit after a drop, so the frame has to be switched off here.
    dragHover = false;
    updateContent();
    repaint();
}

// ---------------------------------------------------------------------------------------------------
// Device events

void EffectListComponent::stateChanged()
{
    // The state is read when the posted work runs, not when the callback arrives, so a delayed run
    // acts on the latest state.
    handOver.post (
        [this]
        {
            followDeviceState (
                status.getState(), *this, [this] { updateRows(); }, [this] { rows.clear(); });
        });
}

void EffectListComponent::effectListChanged()
{
    handOver.post (
        [this]
        {
            updateRows();
            repaint();
        });
}
