/*
 * Lays out a row of effect units, centred in the component, and turns mouse work on it into
 * listener calls for clicks, moves, clip selections and drops. Changes to the row end in
 * unitsUpdated, which recentres, repaints and reports once later through the async update, while
 * pointer results are reported at once. mouseDown notes what was grabbed, mouseDrag shifts units
 * or the selection, and mouseUp completes the gesture. The mode decides which of these paths runs.
 * The shared hover value is a unit number from one hit test and an insertion point from the other.
 */
#include "pages/editor/EffectOverviewComponent.h"

#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/formats/BinaryFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour lineColour (40, 47, 57);
const juce::Colour extText (216, 247, 255);
const juce::Colour selectionColour (30, 97, 134);

// Both reaches are compared with "less than", so a boundary is caught up to 8 pixels away when
// hovering and up to 7 when pressing.
constexpr int edgeReach = 9;
constexpr int pressReach = 8;
constexpr int cancelDistance = 50;
constexpr int maxClipSlots = 4;

const char* cursorPicture (EffectOverviewComponent::Cursor c)
{
    switch (c)
    {
        case EffectOverviewComponent::Cursor::add:
            return "overview_cursor_add.png";
        case EffectOverviewComponent::Cursor::addFull:
            return "overview_cursor_add_full.png";
        case EffectOverviewComponent::Cursor::remove:
            return "overview_cursor_delete.png";
        case EffectOverviewComponent::Cursor::clip:
            return "overview_cursor_clip.png";
        case EffectOverviewComponent::Cursor::normal:
            break;
    }
    return "overview_cursor_normal.png";
}

juce::MouseCursor cursorFor (EffectOverviewComponent::Cursor c)
{
    const auto picture = getAppPicture (cursorPicture (c));
    // A picture that cannot be loaded leaves the ordinary arrow instead of an invisible cursor.
    if (!picture.isValid())
        return juce::MouseCursor::NormalCursor;
    return juce::MouseCursor (juce::ScaledImage (picture, 2.0), { 0, 0 });
}
} // namespace

EffectOverviewComponent::EffectOverviewComponent (EffectEditing& c)
    : controller (c)
{
    setMode (Normal);
}

EffectOverviewComponent::~EffectOverviewComponent()
{
    // An AsyncUpdater must have no update pending when it is destroyed.
    cancelPendingUpdate();
}

void EffectOverviewComponent::addListener (Listener* listener)
{
    // Null and listeners already in the list are ignored, so nobody is called twice for one event.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void EffectOverviewComponent::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call>
void EffectOverviewComponent::callListeners (Call call)
{
    // Last to first. A listener may remove entries meanwhile: one removed is not called any more,
    // and none is called twice when the entries below it move.
    const auto snapshot = listeners;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (std::find (listeners.begin(), listeners.end(), *it) != listeners.end())
            call (*it);
}

void EffectOverviewComponent::setMode (int newMode)
{
    // A value outside the range becomes Normal. Any selection is dropped with each call, even when
    // the mode stays the same.
    mode = newMode >= Normal && newMode <= Clip ? (Mode) newMode : Normal;
    clipEdit = 0;
    selectionStart = -1;
    selectionCount = 0;

    switch (mode)
    {
        case Delete:
            cursor = Cursor::remove;
            break;
        case Clip:
            cursor = Cursor::clip;
            break;
        case Add:
            // With no slot left, the cursor says so but the mode falls back to Normal, so no
            // insertion point is offered: 6 slots used of 6 is already full.
            if ((uint32_t) slotsUsed() >= controller.getMaxEffectUnits())
            {
                cursor = Cursor::addFull;
                mode = Normal;
            }
            else
                cursor = Cursor::add;
            break;
        case Normal:
            cursor = Cursor::normal;
            break;
    }
    setMouseCursor (cursorFor (cursor));
    repaint();
}

//==================================================================================================
// Units

void EffectOverviewComponent::addUnit (int number, const juce::Image& picture, uint8_t span, bool collapsed,
                                       bool ext, bool empty, int insertIndex)
{
    auto unit = std::make_unique<Unit>();
    unit->number = number;
    // Pictures are kept at half size, but never below 1 pixel: 85 wide becomes 42. Without a valid
    // picture the unit is drawn as a plain piece of line.
    if (picture.isValid())
        unit->picture =
            picture.rescaled (std::max (1, picture.getWidth() / 2), std::max (1, picture.getHeight() / 2),
                              juce::Graphics::mediumResamplingQuality);
    // Units added here are movable, and of the span only whether it is non-zero is kept.
    unit->flags = movable + 2u * (span != 0 ? 1u : 0u) + (collapsed ? (uint32_t) collapsedUnit : 0u) +
                  (ext ? (uint32_t) extUnit : 0u) + (empty ? (uint32_t) emptyUnit : 0u);
    // A negative index, or one at or past the end, appends.
    if (insertIndex < 0 || (size_t) insertIndex >= units.size())
        units.push_back (std::move (unit));
    else
        units.insert (units.begin() + insertIndex, std::move (unit));
    unitsUpdated();
}

void EffectOverviewComponent::clearUnits()
{
    units.clear();
    unitsUpdated();
}

void EffectOverviewComponent::moveUnit (int number, int newIndex)
{
    const int index = indexOfNumber (number);
    if (index < 0 || index == newIndex)
        return;
    // An index outside the row means the last place: with 5 units, -1 becomes 4.
    if (newIndex < 0 || newIndex >= (int) units.size())
        newIndex = (int) units.size() - 1;
    if (index == newIndex)
        return;
    // newIndex is the place after the move, since the unit is taken out first: in A B C D, moving
    // A to 2 leaves B C D and then gives B C A D.
    auto unit = std::move (units[(size_t) index]);
    units.erase (units.begin() + index);
    units.insert (units.begin() + newIndex, std::move (unit));
    unitsUpdated();
}

void EffectOverviewComponent::unitsUpdated()
{
    updateLeftOffset();
    repaint();
    // Several changes before the message loop runs again are reported by a single overviewChanged.
    changed = true;
    triggerAsyncUpdate();
}

void EffectOverviewComponent::updateLeftOffset()
{
    int total = 0;
    for (const auto& unit : units)
        total += widthOf (*unit);
    // In a width of 400, units of 192 in total start at 104. A row wider than the component starts
    // at 0 and runs out on the right.
    leftOffset = std::max (0, (getWidth() - total) / 2);
}

void EffectOverviewComponent::handleAsyncUpdate()
{
    if (!changed)
        return;
    // Cleared before the calls, so that a listener which changes the units sets it again and gets
    // another update.
    changed = false;
    callListeners ([this] (Listener* l) { l->overviewChanged (this); });
}

void EffectOverviewComponent::notifyUnitClicked (int position)
{
    callListeners ([position] (Listener* l) { l->effectUnitClicked (position); });
}

int EffectOverviewComponent::widthOf (const Unit& unit) const
{
    // The 12 added to a picture's width are the 6 pixels of line that paint draws on either side
    // of it.
    if ((unit.flags & collapsedUnit) != 0)
        return 36;
    return unit.picture.isValid() ? unit.picture.getWidth() + 12 : 48;
}

int EffectOverviewComponent::indexOfNumber (int number) const
{
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i]->number == number)
            return (int) i;
    return -1;
}

int EffectOverviewComponent::getUnitNumber (int index) const
{
    return index >= 0 && index < (int) units.size() ? units[(size_t) index]->number : 0;
}

int EffectOverviewComponent::getUnitLeft (int index) const
{
    // An index at or past the end gives the right end of the row, and a negative one the left end.
    int x = leftOffset;
    for (int i = 0; i < index && i < (int) units.size(); ++i)
        x += widthOf (*units[(size_t) i]);
    return x;
}

int EffectOverviewComponent::getUnitWidth (int index) const
{
    return index >= 0 && index < (int) units.size() ? widthOf (*units[(size_t) index]) : 0;
}

int EffectOverviewComponent::slotsOf (int first, int last) const
{
    int slots = 0;
    // Both ends are included and clipped to the row. A range whose last lies before its first
    // counts 0, which covers an empty row.
    for (int i = std::max (0, first); i <= last && i < (int) units.size(); ++i)
        slots += slotsOf (*units[(size_t) i]);
    return slots;
}

bool EffectOverviewComponent::anyCollapsed (int first, int last) const
{
    for (int i = std::max (0, first); i <= last && i < (int) units.size(); ++i)
        if ((units[(size_t) i]->flags & collapsedUnit) != 0)
            return true;
    return false;
}

int EffectOverviewComponent::slotsUsed() const
{
    return slotsOf (0, (int) units.size() - 1);
}

//==================================================================================================
// Hit tests

int EffectOverviewComponent::unitNumberAt (int x) const
{
    if (x < 0 || x >= getWidth())
        return 0;
    // The first unit whose right edge lies beyond x wins, so the margin left of the row belongs to
    // the first unit, while the margin right of it gives 0.
    int right = leftOffset;
    for (const auto& unit : units)
    {
        right += widthOf (*unit);
        if (x < right)
            return unit->number;
    }
    return 0;
}

int EffectOverviewComponent::insertionPointAt (int x) const
{
    if (x < 0 || x >= getWidth())
        return -1;
    // The result is 0 for the row's left end, a unit's number for that unit's right edge, and -1
    // away from any boundary. With the row starting at 104 and unit 1 being 48 wide, x = 145 gives
    // 1 (edge at 152) and x = 130 gives -1.
    if (std::abs (x - leftOffset) < edgeReach)
        return 0;
    int right = leftOffset;
    for (const auto& unit : units)
    {
        right += widthOf (*unit);
        if (std::abs (x - right) < edgeReach)
            return unit->number;
    }
    return -1;
}

//==================================================================================================
// Pointer

void EffectOverviewComponent::setHover (int newHover)
{
    if (newHover == hover)
        return;
    const int old = hover;
    hover = newHover;
    // The previous hover is the anchor from which a selection of several units is shifted.
    if (mode == Clip && buttonDown)
        updateSelection (old);
    repaint();
}

void EffectOverviewComponent::mouseMove (const juce::MouseEvent& e)
{
    // In Add mode hover names a boundary and can be -1. In the other modes it names the unit under
    // the pointer, or 0.
    setHover (mode == Add ? insertionPointAt (e.x) : unitNumberAt (e.x));
}

void EffectOverviewComponent::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void EffectOverviewComponent::mouseExit (const juce::MouseEvent&)
{
    const int old = hover;
    hover = 0;
    if (mode == Clip && buttonDown && old != 0)
        updateSelection (old);
    repaint();
}

void EffectOverviewComponent::mouseDown (const juce::MouseEvent& e)
{
    buttonDown = true;
    if (mode == Clip && e.x >= 0 && e.x < getWidth())
    {
        int edge = -1;
        if (std::abs (e.x - leftOffset) < pressReach)
            edge = 0;
        else
        {
            int right = leftOffset;
            for (const auto& unit : units)
            {
                right += widthOf (*unit);
                if (std::abs (e.x - right) < pressReach)
                {
                    edge = unit->number;
                    break;
                }
            }
        }
        // 0 moves the selection, 1 drags its start and 2 its end. The comparison takes unit
        // numbers to run 1, 2, 3 from the left: the right edge of unit 2 is then the start of a
        // selection at index 2.
        clipEdit = edge < 0 ? 0 : (edge == selectionStart ? 1 : 2);
    }

    repaint();
    draggedUnit = 0;
    const int index = indexOfNumber (hover);
    // Keeps the grabbed spot under the pointer: pressing at 120 on a unit that starts at 104 gives
    // 16, so a pointer at 200 puts the overlay at 184.
    if (hover != 0 && index >= 0)
        grabOffset = e.x - getUnitLeft (index);
}

void EffectOverviewComponent::beginUnitDrag (int x)
{
    const int number = unitNumberAt (x);
    const int index = indexOfNumber (number);
    // Returning here leaves draggedUnit at 0, which tells mouseDrag that no drag began.
    if (number == 0 || index < 0 || (units[(size_t) index]->flags & movable) == 0)
        return;

    draggedUnit = number;
    // Kept for the whole drag: a cancelled drag goes back to this index, and a finished one
    // reports it as its origin.
    dragStartIndex = index;
    const juce::Rectangle<int> area (getUnitLeft (index), 0, getUnitWidth (index), getHeight());
    auto snapshot = createComponentSnapshot (area, true, 1.0f);
    snapshot.multiplyAllAlphas (0.8f);
    dragOverlay = std::make_unique<DragOverlayComp> (snapshot);
    dragOverlay->setAlwaysOnTop (true);
    addAndMakeVisible (*dragOverlay);
    dragOverlay->setBounds (area);
    callListeners ([this, index] (Listener* l) { l->effectUnitDragStarted (this, index); });
}

void EffectOverviewComponent::finishUnitDrag()
{
    const int current = indexOfNumber (draggedUnit);
    moveUnit (draggedUnit, current);
    draggedUnit = 0;
    repaint();
    // The unit was already shifted step by step during the drag, so the listeners get the first
    // and the final index, which are equal if it ended where it began.
    const int from = dragStartIndex;
    callListeners ([this, from, current] (Listener* l) { l->effectUnitMoved (this, from, current); });
}

void EffectOverviewComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (mode == Clip)
    {
        setHover (unitNumberAt (e.x));
        return;
    }
    if (mode != Normal)
        return;

    if (draggedUnit == 0)
    {
        if (!e.mouseWasDraggedSinceMouseDown())
            return;
        // An overlay left from an earlier drag has to go first: while one is visible, paint leaves
        // the dragged unit out, and the snapshot in beginUnitDrag would lack it.
        dragOverlay.reset();
        // The press position picks the unit, as the pointer may have crossed into the next one
        // before the movement counts as a drag.
        beginUnitDrag (e.getMouseDownX());
        if (draggedUnit == 0)
            return;
    }

    // Too far above or below cancels: with a height of 100, y under -50 or from 150 on puts the
    // unit back, and listeners get the start index twice.
    if (e.y < -cancelDistance || e.y >= getHeight() + cancelDistance)
    {
        moveUnit (draggedUnit, dragStartIndex);
        draggedUnit = 0;
        repaint();
        const int start = dragStartIndex;
        callListeners ([this, start] (Listener* l) { l->effectUnitMoved (this, start, start); });
        return;
    }

    auto& overlay = *dragOverlay;
    overlay.setVisible (true);
    // Keeps the overlay inside the component, and at 0 when it is wider than that.
    const int x = juce::jlimit (0, std::max (0, getWidth() - overlay.getWidth()), e.x - grabOffset);
    overlay.setBounds (x, 0, overlay.getWidth(), getHeight());

    const int count = (int) units.size();
    const auto left = [this] (int i) { return getUnitLeft (i); };
    const auto right = [this] (int i) { return getUnitLeft (i) + getUnitWidth (i); };
    const auto isMovable = [this] (int i) { return (units[(size_t) i]->flags & movable) != 0; };
    // Each step shifts the unit by at most one place and then measures the new layout, so a fast
    // pointer can cross several units in one event. The count bounds the loop.
    for (int step = 0; step < count; ++step)
    {
        const int i = indexOfNumber (draggedUnit);
        const int overlayLeft = overlay.getX(), overlayRight = overlay.getRight();
        // Compares how well the overlay fits the place before or after. With units of 48 at 0, 48
        // and 96 and the middle one dragged to 20, it is 20 from the left edge of the first place
        // but 28 from the right edge of its own, so it moves left; at 30 it stays.
        int target = i;
        if (i > 0 && isMovable (i - 1))
            target = std::abs (overlayLeft - left (i - 1)) < std::abs (overlayRight - right (i)) ? i - 1 : i;
        if (target < count - 1 && isMovable (target + 1) &&
            std::abs (overlayLeft - left (target)) > std::abs (overlayRight - right (target + 1)))
            target = target + 1;
        if (target == i)
            break;
        moveUnit (draggedUnit, target);
    }
}

void EffectOverviewComponent::mouseUp (const juce::MouseEvent& e)
{
    // Applies the release position as a last drag step before the move is reported.
    mouseDrag (e);
    repaint();
    if (draggedUnit != 0)
        finishUnitDrag();
    // Cleared before mouseMove, so that the hover update there no longer changes the clip
    // selection.
    buttonDown = false;

    mouseMove (e);
    // A real drag, or a release in Add mode away from any boundary, is no click.
    if (hover == -1 || e.mouseWasDraggedSinceMouseDown())
    {
        dragOverlay.reset();
        return;
    }

    bool stored = false;
    if (mode == Clip)
    {
        if (selectionStart >= 0 && selectionCount != 0 && selectionArea.contains (e.getPosition()))
        {
            // The end is exclusive: a selection of 2 units from index 1 is reported as 1 and 3.
            const int first = selectionStart, end = selectionStart + selectionCount;
            callListeners ([first, end] (Listener* l) { l->effectUnitsDroppedOnClipboard (first, end); });
            stored = true;
        }
        else
        {
            // A count of 1 makes updateSelection pick the clicked unit when no edge was pressed.
            // If nothing gets selected, as with a collapsed unit and no earlier selection, the
            // count returns to 0.
            selectionCount = 1;
            updateSelection (hover);
            if (selectionStart < 0)
                selectionCount = 0;
        }
    }
    if (!stored)
        notifyUnitClicked (hover);
    dragOverlay.reset();
}

juce::MouseCursor EffectOverviewComponent::getMouseCursor()
{
    if (mode == Clip && !buttonDown && selectionStart >= 0 && selectionCount != 0)
    {
        const int point = insertionPointAt (getMouseXYRelative().x);
        if (point == selectionStart || point == selectionStart + selectionCount)
            return juce::MouseCursor::LeftRightResizeCursor;
    }
    return cursorFor (cursor);
}

//==================================================================================================
// Clip selection

void EffectOverviewComponent::updateSelection (int anchor)
{
    const int h = indexOfNumber (hover);
    const int n = (int) units.size();
    const auto collapsedAt = [this] (int i) { return (units[(size_t) i]->flags & collapsedUnit) != 0; };

    if (clipEdit == 0)
    {
        // Nothing or one unit selected: the selection jumps to the hovered unit. A longer one is
        // shifted as a whole.
        const bool single = selectionStart < 0 || selectionCount == 0 || selectionCount == 1;
        if (single && h >= 0 && !collapsedAt (h))
            selectionStart = h;
        else if (h >= 0 && selectionCount > 0 && selectionStart >= 0)
        {
            // Only a selection there is can move: without one, a press on a collapsed unit would
            // select the first unit of the chain.
            const int a = indexOfNumber (anchor);
            const int c = selectionCount;
            // Shifts by as many places as the pointer moved: start 1, anchor index 2 and hovered
            // index 3 give 2. The shift is taken if the units still fit the row, use at most 4
            // slots and neither begin nor end with a collapsed unit.
            const int s = std::max (0, h - a + selectionStart);
            if (s + c <= n && slotsOf (s, s + c - 1) <= maxClipSlots && !collapsedAt (s) &&
                !collapsedAt (s + c - 1))
                selectionStart = s;
        }
    }
    else if (clipEdit == 1)
    {
        if (selectionStart >= 0 && h >= 0)
        {
            // The end stays put while the start follows the pointer: from start 2 and count 2,
            // hovering index 1 gives start 1 and count 3. Hovering the end itself leaves a count
            // of 0.
            const int end = selectionStart + selectionCount;
            if (end <= n && h <= end && slotsOf (std::min (h, end - 1), end - 1) <= maxClipSlots &&
                (h == end || !anyCollapsed (h, std::max (h, end - 1))))
            {
                selectionStart = h;
                selectionCount = end - h;
            }
        }
    }
    else if (selectionStart >= 0 && h >= 0 && h < n)
    {
        // The start stays put: start 1 and hovered index 3 give a count of 3, and the unit just
        // before the start gives 0. A range with a collapsed unit or over 4 slots is refused.
        if (h >= selectionStart - 1 && slotsOf (std::min (selectionStart, h), h) <= maxClipSlots &&
            (h == selectionStart - 1 || !anyCollapsed (selectionStart, h)))
            selectionCount = h - selectionStart + 1;
    }

    if (selectionCount != 0 && selectionStart >= 0 && selectionStart + selectionCount <= n)
    {
        int width = 0;
        for (int i = selectionStart; i < selectionStart + selectionCount; ++i)
            width += getUnitWidth (i);
        selectionArea = { getUnitLeft (selectionStart), 0, width, getHeight() };
    }
}

//==================================================================================================
// Clip drags

bool EffectOverviewComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (details.description.toString() != "ClipboardItem" || clipSource == nullptr ||
        !clipSource->isClipDragSource (details.sourceComponent.get()))
        return false;

    // Empty units count nothing here, unlike Add mode's limit.
    int used = 0;
    for (const auto& unit : units)
        used += (unit->flags & emptyUnit) != 0 ? 0 : slotsOf (*unit);
    // Summed in 64 bits, so the signed total compares correctly with the unsigned limit: 4 used
    // and 3 dragged do not fit into 6.
    if ((int64_t) used + clipSource->getSelectedUsage() > (int64_t) controller.getMaxEffectUnits())
        return false;
    return clipSource->getSelectedDspLoad() <= 100.0f && clipSource->isSelectedCompatible();
}

void EffectOverviewComponent::itemDragEnter (const SourceDetails& details)
{
    dragOver = true;
    itemDragMove (details);
}

void EffectOverviewComponent::itemDragMove (const SourceDetails& details)
{
    // Whatever the mode, hover is an insertion point during a clip drag, and dragOver makes paint
    // show the marker for it.
    setHover (insertionPointAt (details.localPosition.x));
}

void EffectOverviewComponent::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    const int old = hover;
    hover = 0;
    if (mode == Clip && buttonDown && old != 0)
        updateSelection (old);
    repaint();
}

void EffectOverviewComponent::itemDropped (const SourceDetails& details)
{
    // The clip belongs after the unit with this index; -1 means hover names no unit, as at the
    // row's left end. Read and reported before itemDragExit, which resets hover.
    const int index = indexOfNumber (hover);
    callListeners ([index] (Listener* l) { l->clipDropped (index); });
    itemDragExit (details);
}

//==================================================================================================
// Painting

void EffectOverviewComponent::resized()
{
    // The chain stays centred when the page gives the overview a new width.
    updateLeftOffset();
}

void EffectOverviewComponent::paint (juce::Graphics& g)
{
    const int height = getHeight();
    // Top of the 6 pixel line through the middle: a height of 100 gives 47.
    const int m = (int) ((height - 6) * 0.5);
    const int generation = highestSetBit (controller.getEffectGenerationMask());
    const auto clip = g.getClipBounds();
    const bool marking = mode == Add || dragOver;

    g.setColour (lineColour);
    g.fillRect (0, m, leftOffset, 6);

    int x = leftOffset;
    int markerX = hover == 0 ? leftOffset : -1;
    int drawnRight = leftOffset;
    for (const auto& unitPtr : units)
    {
        const auto& unit = *unitPtr;
        const int width = widthOf (unit);
        if (x >= clip.getRight())
            break;
        const juce::Rectangle<int> area (x, 0, width, height);
        // While the overlay shows the dragged unit, its own place in the row stays blank.
        const bool hidden = unit.number == draggedUnit && draggedUnit != 0 && dragOverlay != nullptr &&
                            dragOverlay->isVisible();
        if (area.intersects (clip) && !hidden)
        {
            juce::Graphics::ScopedSaveState saved (g);
            // The origin lies 2 pixels down, which is why the line pieces inside a unit use m - 2
            // to meet the line outside.
            g.setOrigin (x, 2);
            g.reduceClipRegion (0, 0, width, height);
            g.setColour (lineColour);
            if ((unit.flags & collapsedUnit) != 0)
            {
                const auto mark = getAppPicture ("overview_collapsed.png");
                // Centres the mark at half its size: 40 pixels wide in a unit of 36 gives 8, and
                // the line stubs on both sides then reach 15 pixels in.
                const float t = (float) ((width - mark.getWidth() * 0.5) * 0.5);
                g.drawImageTransformed (mark, juce::AffineTransform::scale (0.5f).translated (t, 9.0f));
                const int stub = (int) (t + 7.0f);
                g.setColour (lineColour);
                g.fillRect (0, m - 2, stub, 6);
                g.fillRect (width - stub, m - 2, stub, 6);
            }
            else if (!unit.picture.isValid())
                g.fillRect (0, m - 2, width, 6);
            else
            {
                // Passing true uses the picture's alpha channel as a mask for the current colour,
                // so below generation 2 it appears as a shape in the line colour.
                if (generation < 2)
                    g.drawImageAt (unit.picture, 6, 3, true);
                else
                    g.drawImageAt (unit.picture, 6, 3);
                if ((unit.flags & extUnit) != 0)
                {
                    g.setColour (lineColour);
                    g.fillRect (10, 3, width - 20, 10);
                    g.setColour (extText);
                    g.setFont (getAppFont (9.0f, 1));
                    g.drawText ("EXT", juce::Rectangle<int> (8, 4, width - 16, 8),
                                juce::Justification::centred);
                }
                else
                    g.setColour (lineColour);
                g.fillRect (0, m - 2, 6, 6);
                g.fillRect (width - 6, m - 2, 6, 6);
            }
            if (mode == Delete && hover == unit.number)
            {
                g.setColour (juce::Colours::red.withAlpha (0.3f));
                g.fillRect (2, 0, width - 4, height - 4);
                g.setColour (juce::Colours::red);
                g.drawRect (2, 0, width - 4, height - 4, 1);
            }
        }
        // A boundary carries the number of the unit on its left, so the marker goes to this unit's
        // right edge. Boundary 0 was set before the loop.
        if (marking && hover == unit.number)
            markerX = x + width;
        x += width;
        drawnRight = x;
    }

    if (mode == Clip && selectionStart >= 0 && selectionCount != 0)
    {
        g.setColour (selectionColour.withAlpha (0.66f));
        g.fillRect (selectionArea);
        const auto mark = getAppPicture ("overview_clip_mark.png");
        const auto centre = selectionArea.getCentre();
        g.drawImageTransformed (mark, juce::AffineTransform::scale (0.5f).translated (
                                          (float) (centre.x - 16), (float) (centre.y - 16)));
    }

    g.setColour (lineColour);
    // Continues the line from the last unit reached to the component's right edge; with no units
    // it joins the piece drawn on the left.
    g.fillRect (drawnRight, m, std::max (0, getWidth() - drawnRight), 6);

    if (marking && hover != -1 && markerX >= 0)
    {
        const auto marker = getAppPicture ("overview_marker.png");
        g.drawImageTransformed (marker,
                                juce::AffineTransform::scale (0.5f).translated ((float) (markerX - 6), 0.0f));
    }
}
