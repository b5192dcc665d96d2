#pragma once

#include "controller/EffectEditing.h"
#include "pages/editor/ClipDragSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    The effect chain of the patch being edited as one row of small unit pictures on a signal line,
    and the gestures on it: in Normal mode a unit is dragged to a new place (a vertical exit by 50
    pixels cancels), in Add mode a click picks an insertion point, in Delete mode a unit, in Clip
    mode a range of at most 4 slots without collapsed units is selected and a click inside it stores
    it as a clip. A "ClipboardItem" drag from the clip source is accepted when the clip fits.

    It does not talk to the device: it tells its listeners, always from the last added to the first
    (a listener may remove entries meanwhile). Changes of the units are told once per message-loop
    turn (overviewChanged). It reads the device's slot limit and generation from the controller.

    Threads: message thread only.
*/
class EffectOverviewComponent : public juce::Component,
                                private juce::AsyncUpdater,
                                public juce::DragAndDropTarget
{
public:
    enum Mode
    {
        Normal = 0,
        Add = 1,
        Delete = 2,
        Clip = 3
    };

    /** The pictures the pointer shows. */
    enum class Cursor
    {
        normal,
        add,
        addFull,
        remove,
        clip
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void overviewChanged (EffectOverviewComponent* overview) = 0;
        /** Add mode: the insertion point (0 before the first unit, n after unit n); Delete and
            Normal: the unit number (0 past the last unit). */
        virtual void effectUnitClicked (int position) {}
        /** Clip mode: the selected units first up to end (exclusive) are to be stored as a clip. */
        virtual void effectUnitsDroppedOnClipboard (int first, int end) {}
        /** A clip was dropped after the unit with that index; -1 before the first unit. */
        virtual void clipDropped (int index) {}
        virtual void effectUnitDragStarted (EffectOverviewComponent* overview, int index) {}
        /** A drag ended; from and to are equal when it was cancelled. */
        virtual void effectUnitMoved (EffectOverviewComponent* overview, int fromIndex, int toIndex) {}
    };

    /** The ghost of the unit being dragged. */
    class DragOverlayComp : public juce::Component
    {
    public:
        explicit DragOverlayComp (juce::Image picture)
            : image (std::move (picture))
        {
        }
        void paint (juce::Graphics& g) override { g.drawImageAt (image, 0, 0); }
        const juce::Image& getImage() const { return image; }

    private:
        juce::Image image;
    };

    explicit EffectOverviewComponent (EffectEditing& controller);
    ~EffectOverviewComponent() override;

    /** Adds the listener unless it is there already. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Where accepted clip drags come from; null accepts none. Not owned. */
    void setClipSource (ClipDragSource* source) { clipSource = source; }

    /** Stores the mode (Add with a full chain stays Normal, with the full cursor), clears the clip
        selection and sets the cursor. */
    void setMode (int mode);
    Mode getMode() const { return mode; }
    Cursor getCursor() const { return cursor; }

    /** A unit at insertIndex (-1 or past the end: appended); its picture is kept at half size. */
    void addUnit (int number, const juce::Image& picture, uint8_t span, bool collapsed, bool ext, bool empty,
                  int insertIndex);
    void clearUnits();
    /** Moves the unit with that number to newIndex (past the end or negative: the last index). */
    void moveUnit (int number, int newIndex);

    // What it shows, for the page and for tests.
    int getUnitCount() const { return (int) units.size(); }
    int getUnitNumber (int index) const;
    int getUnitLeft (int index) const;
    int getUnitWidth (int index) const;
    int getLeftOffset() const { return leftOffset; }
    int getHover() const { return hover; }
    int getDraggedUnit() const { return draggedUnit; }
    int getSelectionStart() const { return selectionStart; }
    int getSelectionCount() const { return selectionCount; }
    juce::Rectangle<int> getSelectionArea() const { return selectionArea; }
    bool isDragOver() const { return dragOver; }
    DragOverlayComp* getDragOverlay() const { return dragOverlay.get(); }

    /** The number of the unit under x (left of the first: the first); 0 past the last or outside. */
    int unitNumberAt (int x) const;
    /** The insertion point within 9 pixels of x: 0 at the chain's left end, n after unit n; -1
        for none or outside the width. */
    int insertionPointAt (int x) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return false; }

    virtual void notifyUnitClicked (int position);

private:
    struct Unit
    {
        int number = 0;
        uint32_t flags = 0;
        juce::Image picture;
    };

    enum UnitFlag : uint32_t
    {
        movable = 1,
        twoSlots = 2,
        collapsedUnit = 4,
        extUnit = 8,
        emptyUnit = 16
    };

    void handleAsyncUpdate() override;
    void unitsUpdated();
    void updateLeftOffset();
    void setHover (int newHover);
    void updateSelection (int anchor);
    void beginUnitDrag (int x);
    void finishUnitDrag();
    int indexOfNumber (int number) const;
    int widthOf (const Unit& unit) const;
    static int slotsOf (const Unit& unit) { return (unit.flags & twoSlots) != 0 ? 2 : 1; }
    int slotsOf (int first, int last) const;
    bool anyCollapsed (int first, int last) const;
    int slotsUsed() const;
    template <typename Call>
    void callListeners (Call call);

    EffectEditing& controller;
    Mode mode = Normal;
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<Listener*> listeners;
    std::unique_ptr<DragOverlayComp> dragOverlay;
    bool changed = false;
    int draggedUnit = 0;
    int hover = -1;
    int grabOffset = 0;
    int dragStartIndex = 0;
    int leftOffset = 4;
    int clipEdit = 0;
    int selectionStart = -1;
    int selectionCount = 0;
    juce::Rectangle<int> selectionArea;
    bool dragOver = false;

    ClipDragSource* clipSource = nullptr;
    Cursor cursor = Cursor::normal;
    // Between a press on the overview and its release (the release's own drag step included).
    bool buttonDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectOverviewComponent)
};
