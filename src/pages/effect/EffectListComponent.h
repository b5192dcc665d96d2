#pragma once

#include "app/widgets/MessageThreadHandOver.h"
#include "controller/DeviceStatus.h"
#include "controller/EffectLibrary.h"
#include "controller/TonewrightDeviceDelegate.h"
#include "pages/effect/EffectListRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EffectPoolComponent;

/**
    The effect page's table of the modules installed on the device: one row per listed effect (not
    the empty id, IR slots, category 26 or the on/off units), six columns, sorted by the header's
    column with its tie-breaks. Clicks star an effect, load a deleted one again, open the menu
    ("Favorite", "Load to Device" or "Delete from Device", "Properties..."), and a double click opens
    "Effect Properties". Effect Pool items dropped on it are loaded to the device.

    The rows are copies taken from the controller's copy of the device list when rebuilt (on
    Connected and every effectListChanged). The menu and the delete confirmation act by the effect id
    captured when the menu opened: the rows may be rebuilt or emptied while either is open (a device
    callback served by their loops), and a module no longer on the device is left alone.

    Threads: message thread; the delegate callbacks arrive on the controller's threads and are
    handed over (MessageThreadHandOver). It leaves the delegates first when it goes.
*/
class EffectListComponent : public juce::TableListBox,
                            public juce::TableListBoxModel,
                            public juce::DragAndDropTarget,
                            public TonewrightDeviceDelegate
{
public:
    enum ColumnId
    {
        categoryColumn = 1,
        effectColumn = 2,
        powerColumn = 3,
        commentColumn = 4,
        useColumn = 5,
        favColumn = 6
    };

    enum MenuItem
    {
        favoriteItem = 1,
        loadItem = 2,
        deleteItem = 3,
        propertiesItem = 4
    };

    static constexpr int rowHeight = 56;
    static constexpr int headerHeight = 35;

    /** The "Effect Properties" dialog's content size. */
    static constexpr int propertiesWidth = 535;
    static constexpr int propertiesHeight = 337;

    /** What a menu acts on: the row's effect as it was when the menu opened. */
    struct MenuTarget
    {
        uint32_t effectId = 0;
        std::string name;
        uint8_t favourite = 0;
        int32_t installState = 0;
    };

    /** Asks OK or Cancel; true for OK. Production: a modal box that waits for the answer. */
    using Confirmation = std::function<bool (const juce::String& title, const juce::String& message)>;

    /** Builds the "Effect Properties" content for an effect id. */
    using PropertiesFactory = std::function<std::unique_ptr<juce::Component> (uint32_t effectId)>;

    EffectListComponent (DeviceStatus& status, EffectLibrary& library, EffectPoolComponent* pool);
    ~EffectListComponent() override;

    /** Rebuilds the rows from the controller's copy of the device list and sorts them again. */
    void updateRows();

    const std::vector<EffectListRow>& getRows() const { return rows; }
    int getLastClickedRow() const { return lastClickedRow; }
    bool isDragHovering() const { return dragHover; }

    /** The menu of a row, shown at the mouse; it acts on the row's effect when an item is chosen. */
    void showPopupMenu (int row);
    juce::PopupMenu buildPopupMenu (const MenuTarget& target) const;
    /** The effect a row shows now; nothing for a row past the end. */
    std::optional<MenuTarget> captureRow (int row) const;
    /** Acts on the chosen item for the captured effect; nothing when it is no longer on the device. */
    void popupMenuFinished (int result, const MenuTarget& target);

    /** The delete question's two lines for an effect, as the box shows them. */
    static juce::String deleteQuestion (const std::string& name, uint32_t usageCount, bool english);

    /** Opens "Effect Properties" for the last clicked row; nothing without one. */
    void showEffectProperties();
    /** Opens "Effect Properties" for an effect. */
    void showEffectProperties (uint32_t effectId);
    /** The dialog opened last, while it is open. */
    juce::DialogWindow* getPropertiesWindow() const { return propertiesWindow.getComponent(); }

    void setConfirmation (Confirmation c) { confirm = std::move (c); }
    void setPropertiesFactory (PropertiesFactory f) { makeProperties = std::move (f); }
    /** Whether the user interface language is English; production asks the server connection. */
    void setEnglishQuery (std::function<bool()> q) { isEnglish = std::move (q); }

    // Component
    void paintOverChildren (juce::Graphics& g) override;

    // TableListBoxModel
    int getNumRows() override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height,
                             bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;

    /** A click on a cell: the star toggles, a plain click on a deleted module's name loads it again;
        then the row is remembered and a popup click opens the menu. */
    void cellClickedWith (int rowNumber, int columnId, bool popupClick);

    /** The "Power" figure: the share of the DSP budget, rounded; 0 without a budget. */
    static float powerFraction (float dspLoad, uint32_t capacity);
    static juce::String powerText (float dspLoad, uint32_t capacity);

    /** The click's own part after a cell click: remembers the row, opens the menu on a popup click. */
    void listBoxItemClickedAt (int row, bool popupClick);

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // TonewrightDeviceDelegate, on the controller's threads
    void stateChanged() override;
    void effectListChanged() override;

    /** Sorts rows by a column as the header does; Comment and unknown ids leave them. */
    static void sortRows (std::vector<EffectListRow>& rows, int columnId, bool forwards);

private:
    void deleteWithConfirmation (const MenuTarget& target);
    VfxEffect* findInstalled (uint32_t effectId) const;

    DeviceStatus& status;
    EffectLibrary& library;
    EffectPoolComponent* effectPool = nullptr;
    int lastClickedRow = -1;
    std::vector<EffectListRow> rows;
    bool dragHover = false;
    /** The controller's DSP budget as the rows were rebuilt. */
    uint32_t dspCapacity = 0;
    juce::Component::SafePointer<juce::DialogWindow> propertiesWindow;

    Confirmation confirm;
    PropertiesFactory makeProperties;
    std::function<bool()> isEnglish;

    MessageThreadHandOver handOver{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectListComponent)
};
