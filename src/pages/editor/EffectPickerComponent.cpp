/*
 * Shows installed effects in two lists, categories and their effects, and passes the chosen effect
 * to the controller. The category model fills a ValueTree once; selecting a category hands its
 * node to the type model, and selecting an effect there records its row. Both models announce
 * selections with queued change messages, which changeListenerCallback turns into a refresh of the
 * effect list or a change of effect. A timer meanwhile watches the editing patch and dismisses the
 * modal components when the slot can no longer be edited.
 */
#include "pages/editor/EffectPickerComponent.h"

#include "app/widgets/AppFont.h"
#include "catalogue/effects/VfxEffect.h"
#include "constants/Timing.h"

#include <cmath>
#include <cstdio>

namespace
{
const juce::Colour background (41, 47, 57);
const juce::Colour divider (45, 66, 80);
const juce::Colour selectedRow (54, 66, 80);
const juce::Colour lightText (212, 236, 243);
const juce::Colour greyedLoad (106, 118, 121);
const juce::Colour greyedName (0xFF555555);

const juce::Identifier nameId ("name");
const juce::Identifier loadId ("load");
const juce::Identifier effectIdId ("effectId");
const juce::Identifier enabledId ("enabled");

juce::Identifier effectNodeType (const std::string& name)
{
    // An identifier may not be empty; a nameless module still gets a node.
    return juce::Identifier (name.empty() ? juce::String ("Effect") : juce::String (name));
}

// Orders the effects of one category by the low 24 bits of their ids, since the top byte is the
// category itself. Ids are stored in the tree as int; casting back to uint32_t restores the
// original bits, also for ids above 0x7FFFFFFF.
struct ByLowerIdBits
{
    int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
    {
        const auto lowA = (uint32_t) (int) a[effectIdId] & 0xFFFFFFu;
        const auto lowB = (uint32_t) (int) b[effectIdId] & 0xFFFFFFu;
        return lowA < lowB ? -1 : (lowA > lowB ? 1 : 0);
    }
};
} // namespace

//==================================================================================================
class EffectPickerComponent::EffectTypeModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    // The old row number belongs to the previous category, so it is dropped here. An effect
    // message still queued then finds no node and changes nothing. The list box is not told;
    // changeListenerCallback refreshes it.
    void show (const juce::ValueTree& category)
    {
        shown = category;
        selected = -1;
    }

    int getNumRows() override { return shown.isValid() ? shown.getNumChildren() : 0; }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override
    {
        juce::ignoreUnused (width, height);
        const auto node = shown.getChild (row);
        if (!node.isValid())
            return;
        if (isSelected)
            g.fillAll (selectedRow);
        const bool enabled = node[enabledId];
        g.setFont (getAppFont (14.0f, 0));
        g.setColour (enabled ? lightText : greyedLoad);
        g.drawText (node[loadId].toString(), 120, 3, 50, 14, juce::Justification::centredRight, true);
        g.setColour (enabled ? juce::Colour (0xFFFFFFFF) : greyedName);
        g.drawText (node[nameId].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
    }

    void selectedRowsChanged (int row) override
    {
        const auto node = shown.getChild (row);
        // An empty selection arrives as row -1, for which getChild gives an invalid node. That and
        // a greyed effect leave the recorded row as it was and send nothing.
        if (!node.isValid() || !(bool) node[enabledId])
            return;
        selected = row;
        // The message is queued and carries no row, so the listener asks getSelectedNode. Several
        // selections before delivery merge into one message, and the last row counts.
        sendChangeMessage();
    }

    juce::ValueTree getSelectedNode() const { return shown.getChild (selected); }

private:
    // A handle to the category's node inside the catalogue, not a copy of its data.
    juce::ValueTree shown;
    // The last enabled row chosen in the shown category, or -1 for none.
    int selected = -1;
};

//==================================================================================================
class EffectPickerComponent::EffectCategoryModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    EffectCategoryModel (EffectTypeModel& types, EffectTypeChoice& controller, uint32_t slotIndex)
        : typeModel (types)
    {
        // Appended first, so it is row 0. Its type "0" is also what an id with a zero top byte
        // maps to; such an effect joins this category and leaves its name alone.
        auto bypassCategory = juce::ValueTree ("0");
        bypassCategory.setProperty (nameId, "BYPASS", nullptr);
        catalogue.appendChild (bypassCategory, nullptr);

        const auto capacity = controller.getDspCapacity();
        // Clamped because the controller takes a byte: a plain cast would turn slot 256 into slot
        // 0.
        const auto slot = (uint8_t) juce::jmin<uint32_t> (slotIndex, 255);

        const auto addEffect = [&] (juce::ValueTree& category, const VfxEffect& effect)
        {
            const auto name = effect.getName (true);
            juce::ValueTree node (effectNodeType (name));
            node.setProperty (nameId, juce::String (name), nullptr);
            node.setProperty (loadId, loadText (effect.dspLoad, capacity), nullptr);
            node.setProperty (effectIdId, (int) effect.effectId, nullptr);
            // Asked once, while the catalogue is built; neither painting nor selecting asks the
            // controller again.
            node.setProperty (enabledId, controller.canPlaceEffectInUnit (effect.effectId, slot), nullptr);
            category.appendChild (node, nullptr);
            std::printf ("Adding %s\n", name.c_str());
        };

        // Bypass clears the unit; the device's list never holds it, so it is listed from the
        // controller's own record.
        if (auto* bypass = controller.getBypassEffect())
            addEffect (bypassCategory, *bypass);

        for (const auto* effect : controller.getInstalledEffects())
        {
            if (effect == nullptr || effect->installState != VfxEffect::installed || effect->effectId == 0)
                continue;
            // The top byte of the id is the category number: 0x02000010 goes under "2". A category
            // is created when its first effect turns up, so categories keep the order of the
            // installed list.
            const juce::Identifier type (juce::String (effect->effectId >> 24));
            auto category = catalogue.getChildWithName (type);
            if (!category.isValid())
            {
                category = juce::ValueTree (type);
                catalogue.appendChild (category, nullptr);
            }
            // The first effect of a category names it; the secondName of later ones is not used.
            if (!category.hasProperty (nameId))
                category.setProperty (nameId, juce::String (effect->secondName), nullptr);
            addEffect (category, *effect);
        }

        ByLowerIdBits order;
        // Each category is a handle to shared data, so sorting it reorders the catalogue itself.
        // The last argument keeps effects with equal low bits in their listed order.
        for (auto category : catalogue)
            category.sort (order, nullptr, true);
    }

    int getNumRows() override { return catalogue.getNumChildren(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override
    {
        juce::ignoreUnused (width, height);
        const auto category = catalogue.getChild (row);
        if (!category.isValid())
            return;
        if (isSelected)
            g.fillAll (selectedRow);
        g.setFont (getAppFont (14.0f, 1));
        g.setColour (lightText);
        g.drawText (category[nameId].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
    }

    void selectedRowsChanged (int row) override
    {
        // The type model gets its new node before the message is queued, so the refresh that
        // follows already sees the new category. Row -1 passes an invalid node, which shows as an
        // empty list.
        typeModel.show (catalogue.getChild (row));
        sendChangeMessage();
    }

    juce::ValueTree catalogue{ "Effects" };

private:
    // Must outlive this model; the component declares typeModel before categoryModel, so it is
    // destroyed after it.
    EffectTypeModel& typeModel;
};

//==================================================================================================
EffectPickerComponent::EffectPickerComponent (EffectTypeChoice& controllerToUse, uint32_t currentEffectId,
                                              uint32_t slot)
    : controller (controllerToUse)
    , slotIndex (slot)
    , categoryList (juce::String())
    , effectList (juce::String())
{
    typeModel = std::make_unique<EffectTypeModel>();
    effectList.setModel (typeModel.get());
    effectList.setRowHeight (20);
    addAndMakeVisible (effectList);

    categoryModel = std::make_unique<EffectCategoryModel> (*typeModel, controller, slotIndex);
    categoryList.setModel (categoryModel.get());
    categoryList.setRowHeight (20);
    addAndMakeVisible (categoryList);

    // Both stay 0 when the current effect is not found, which selects the first row of BYPASS. The
    // search runs on the sorted catalogue, so its indexes are the list rows.
    int categoryRow = 0, effectRow = 0;
    const auto& catalogue = categoryModel->catalogue;
    for (int c = 0; c < catalogue.getNumChildren(); ++c)
    {
        bool found = false;
        const auto category = catalogue.getChild (c);
        for (int e = 0; e < category.getNumChildren(); ++e)
            if ((uint32_t) (int) category.getChild (e)[effectIdId] == currentEffectId)
            {
                categoryRow = c;
                effectRow = e;
                found = true;
                break;
            }
        if (found)
            break;
    }

    // The order matters: selecting the category calls selectedRowsChanged at once, which fills the
    // type model. The effect list must then update its row count, because a ListBox ignores a
    // selection beyond the rows it knows.
    categoryList.selectRow (categoryRow);
    effectList.updateContent();
    effectList.selectRow (effectRow);
    effectList.repaint();

    // The opening selection is no choice: drop the change messages it queued before anyone listens.
    typeModel->dispatchPendingMessages();
    categoryModel->dispatchPendingMessages();

    // The interval is read once, so a later change of pickerCheckMs does not reach the running
    // timer.
    startTimer (juce::jmax (1, Timing::get().pickerCheckMs.load()));
    typeModel->addChangeListener (this);
    categoryModel->addChangeListener (this);
}

EffectPickerComponent::~EffectPickerComponent()
{
    stopTimer();
    typeModel->removeChangeListener (this);
    categoryModel->removeChangeListener (this);
    // The models are destroyed before the list boxes, which are declared earlier, so the lists
    // must let go of their raw model pointers here.
    categoryList.setModel (nullptr);
    effectList.setModel (nullptr);
    // Tells listeners of the picker that it is going away. It has to be synchronous, as a queued
    // message would be cancelled along with the broadcaster.
    sendSynchronousChangeMessage();
}

juce::String EffectPickerComponent::loadText (float dspLoad, uint32_t capacity)
{
    if (capacity == 0 || !std::isfinite (dspLoad))
        return "0%";
    // Adding 0.5 before truncating rounds a load of zero or more to the nearest percent: 3 of 8 is
    // 37.5, which becomes 38.
    const double percent = std::trunc ((double) dspLoad / (double) capacity * 100.0 + 0.5);
    // Truncating a value outside int's range is undefined; a load that large is nonsense anyway.
    const double bounded = juce::jlimit (-1.0e6, 1.0e6, percent);
    return juce::String ((int) bounded) + "%";
}

juce::ValueTree EffectPickerComponent::getCatalogue() const
{
    // The returned tree shares its data with the picker, so a caller's edits would show up in the
    // lists.
    return categoryModel->catalogue;
}

void EffectPickerComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (divider);
    // x = 190 is the right edge of the category list set in resized (10 + 180), so the two must
    // change together.
    g.drawLine (190.0f, 8.0f, 190.0f, (float) getHeight() - 16.0f);
}

bool EffectPickerComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        if (!categoryList.hasKeyboardFocus (true))
            categoryList.grabKeyboardFocus();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        effectList.grabKeyboardFocus();
        // Selecting a row counts as a choice: if row 0 was not yet selected and its effect is
        // enabled, that effect goes to the controller.
        effectList.selectRow (0);
        return true;
    }
    return false;
}

void EffectPickerComponent::resized()
{
    categoryList.setBounds (10, 10, 180, 223);
    effectList.setBounds (200, 10, 208, 223);
}

void EffectPickerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == categoryModel.get())
    {
        // Clears the row left from the previous category. The deselection reaches the type model
        // as row -1, which it ignores, so browsing categories changes no effect on the device.
        effectList.deselectAllRows();
        effectList.updateContent();
        effectList.repaint();
        return;
    }
    if (source == typeModel.get())
    {
        // Invalid when the category changed after the selection but before this message arrived.
        const auto node = typeModel->getSelectedNode();
        if (node.isValid())
            controller.changeEffectType ((uint8_t) juce::jmin<uint32_t> (slotIndex, 255),
                                         (uint32_t) (int) node[effectIdId], true);
    }
}

void EffectPickerComponent::timerCallback()
{
    // Without a patch the picker stays open and looks again at the next tick.
    const auto patch = controller.getEditingPatch();
    if (!patch)
        return;
    // The size is tested first so that a patch with fewer slots is not read past its end; such a
    // patch closes the picker too.
    if (slotIndex >= patch->effectIds.size() || patch->effectIds[slotIndex] == 1)
    {
        // Stopped first so that no later tick cancels again: the call dismisses every modal
        // component of the application, not just this dialog.
        stopTimer();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }
}
