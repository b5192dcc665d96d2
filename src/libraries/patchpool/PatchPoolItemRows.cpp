#include "libraries/patchpool/PatchPoolItem.h"

#include "app/dialogs/PatchGroupPropertiesComponent.h"
#include "app/dialogs/PatchPropertiesComponent.h"
#include "app/widgets/AppFont.h"
#include "app/widgets/AppPictures.h"
#include "catalogue/formats/PatchData.h"
#include "constants/PlainName.h"
#include "libraries/patchpool/PatchPoolComponent.h"
#include "libraries/undo/WritePatchToDeviceUndoAction.h"
#include "libraries/undo/WritePatchToFileUndoAction.h"

#include <algorithm>
#include <memory>

namespace
{
const juce::Colour compatibleText (169, 169, 169);
const juce::Colour incompatibleText (20, 20, 20);
const juce::Colour dialogBackground (28, 32, 38);
const juce::Identifier groupType ("PatchGroup");
const juce::Identifier nameProperty ("name");
const juce::Identifier fileNameProperty ("filename");
constexpr float rowFontHeight = 18.0f;
constexpr int badgeTop = 5;
constexpr int badgeGap = 12;
constexpr int badgeRightMargin = 20;
constexpr int groupDialogWidth = 352;
constexpr int groupDialogHeight = 176;
constexpr int patchDialogWidth = 352;
constexpr int patchDialogHeight = 347;

enum MenuIds
{
    copyToDeviceId = 1,
    deleteId = 2,
    undoId = 3,
    propertiesId = 4
};

/** The node's file in "Patches"; invalid when the index names none or names something that is not
    one plain entry of that folder (an index edited by hand must not reach outside it). */
juce::File patchFileOf (const juce::ValueTree& node)
{
    const auto name = node.getProperty (fileNameProperty).toString();
    if (name.isEmpty() || !isPlainName (name.toStdString()))
        return {};
    return PatchPoolComponent::getPatchesDirectory().getChildFile (name);
}

bool isMenuClick (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

/** Opens the content, owned, in a dialog with the pool's settings; the callback gets the result. */
void launchDialog (std::unique_ptr<juce::Component> content, const juce::String& title, int width, int height,
                   std::function<void (int)> onResult)
{
    content->setSize (width, height);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = dialogBackground;
    options.useNativeTitleBar = false;
    options.escapeKeyTriggersCloseButton = true;
    options.content.setOwned (content.release());

    if (auto* window = options.launchAsync())
    {
        // The close button is only hidden: asking for other title-bar buttons would put the window
        // back on the desktop, and a modal window that stops showing is dismissed.
        if (auto* close = window->getCloseButton())
            close->setVisible (false);
        window->setTitleBarHeight (24);
        // The thinner title bar must not grow the content.
        window->setContentComponentSize (width, height);
        // Waited for through the callback, not a nested loop, so the caller's thread keeps running
        // the message loop as everywhere else.
        juce::ModalComponentManager::getInstance()->attachCallback (
            window, juce::ModalCallbackFunction::create (std::move (onResult)));
    }
}
} // namespace

bool PatchPoolItem::updateCompatibility()
{
    if (getNumSubItems() > 0)
    {
        bool changed = false;
        for (int i = 0; i < getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<PatchPoolItem*> (getSubItem (i)))
                changed = item->updateCompatibility() || changed;
        return changed;
    }

    if (!tree.hasProperty (fileNameProperty) || owner == nullptr)
        return false;

    const bool wasCompatible = compatible;
    const bool wasMissing = missingEffects;

    if (owner->getDeviceStatus().getState() != DeviceState::Connected)
    {
        compatible = true;
        missingEffects = false;
    }
    else
    {
        DevicePatch patch;
        const auto file = patchFileOf (tree);
        // A file that does not read keeps the flags it had.
        if (file.existsAsFile() && loadPatchFile (file, patch))
        {
            auto& checks = owner->getPatchCompatibility();
            missingEffects = checks.collectMissingEffects (patch);
            compatible = checks.isPatchCompatible (patch);
        }
    }

    return compatible != wasCompatible || missingEffects != wasMissing;
}

void PatchPoolItem::copyToDevice (int slot)
{
    if (tree.getNumChildren() > 0 || owner == nullptr)
        return;

    updateCompatibility();
    const auto file = patchFileOf (tree);
    if (!compatible || file == juce::File())
        return;

    undoManager->perform (new WritePatchToDeviceUndoAction (owner->getPatchStorage(), file, slot));
}

juce::PopupMenu PatchPoolItem::makePopupMenu() const
{
    const bool connected = owner != nullptr && owner->getDeviceStatus().getState() == DeviceState::Connected;
    const bool slotChosen = owner != nullptr && owner->selectedDeviceSlot >= 0;
    const bool canCopy =
        connected && ((slotChosen && !tree.hasType (groupType) && compatible) || isBackupGroup());

    juce::PopupMenu menu;
    menu.addItem (copyToDeviceId, juce::translate ("Copy to Device"), canCopy);
    menu.addItem (deleteId, juce::translate ("Delete"), true);
    menu.addItem (undoId, juce::translate ("Undo"), undoManager != nullptr && undoManager->canUndo());
    menu.addItem (propertiesId, juce::translate ("Properties..."), true);
    return menu;
}

void PatchPoolItem::showPopupMenu()
{
    auto menu = makePopupMenu();
    if (auto* view = getOwnerView())
        menu.setLookAndFeel (&view->getLookAndFeel());

    // The row may be rebuilt while the menu shows (a device event, an undo): the callback finds the
    // row of the node again instead of keeping this one.
    juce::Component::SafePointer<PatchPoolComponent> pool (owner);
    auto node = tree;
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [pool, node] (int result)
                        {
                            if (pool == nullptr)
                                return;
                            menuCallback (result, findItemFor (pool->getTreeView(), node));
                        });
}

PatchPoolItem* PatchPoolItem::findItemFor (juce::TreeView& view, const juce::ValueTree& node)
{
    std::function<PatchPoolItem*(juce::TreeViewItem*)> search =
        [&] (juce::TreeViewItem* item) -> PatchPoolItem*
    {
        if (item == nullptr)
            return nullptr;
        if (auto* row = dynamic_cast<PatchPoolItem*> (item); row != nullptr && row->tree == node)
            return row;
        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* found = search (item->getSubItem (i)))
                return found;
        return nullptr;
    };
    return search (view.getRootItem());
}

void PatchPoolItem::menuItemChosen (int result)
{
    if (owner == nullptr)
        return;

    switch (result)
    {
        case copyToDeviceId:
            if (isBackupGroup())
            {
                owner->restoreBackup();
            }
            else
            {
                undoManager->beginNewTransaction();
                copyToDevice (owner->selectedDeviceSlot);
            }
            break;

        case deleteId:
            owner->deleteSelectedItems();
            break;

        case undoId:
        {
            // The undo may rebuild this row: keep what the call after it needs.
            auto* pool = owner;
            if (undoManager != nullptr)
                undoManager->undo();
            pool->serialize();
            break;
        }

        case propertiesId:
            showProperties();
            break;

        default:
            break;
    }
}

void PatchPoolItem::menuCallback (int result, PatchPoolItem* item)
{
    if (result != 0 && item != nullptr)
        item->menuItemChosen (result);
}

void PatchPoolItem::showProperties()
{
    auto* manager = undoManager;

    if (tree.getNumChildren() > 0)
    {
        // The dialog renames the group itself, through the history; the row follows its node.
        auto group = std::make_shared<juce::ValueTree> (tree);
        auto content = std::make_unique<PatchGroupPropertiesComponent> (group.get(), manager);
        launchDialog (std::move (content), juce::translate ("Patch Group Properties"), groupDialogWidth,
                      groupDialogHeight, [group] (int) {});
        return;
    }

    const auto file = patchFileOf (tree);
    auto patch = std::make_shared<DevicePatch>();
    // Without a record there is nothing to show, and confirming would write an empty one over the
    // file: open nothing and leave the file alone.
    if (file == juce::File() || !file.existsAsFile() || !loadPatchFile (file, *patch))
        return;

    auto node = tree;
    auto content = std::make_unique<PatchPropertiesComponent> (patch.get());
    launchDialog (std::move (content), juce::translate ("Patch Properties"), patchDialogWidth,
                  patchDialogHeight,
                  [patch, file, node, manager] (int result) mutable
                  {
                      if (result == 0 || manager == nullptr)
                          return;
                      patch->storeNameAndComment();
                      manager->beginNewTransaction();
                      manager->perform (new WritePatchToFileUndoAction (file, *patch));
                      // The root rewrites the index when a name changes; the row repaints itself.
                      node.setProperty (nameProperty, juce::String (patch->name), manager);
                  });
}

void PatchPoolItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto font = getAppFont (rowFontHeight, juce::Font::bold);
    const auto name = tree.getProperty (nameProperty).toString();
    g.setFont (font);
    g.setColour (compatible ? compatibleText : incompatibleText);
    g.drawText (name, 4, 0, width - 4, height, juce::Justification::centredLeft, true);

    if (missingEffects)
    {
        const auto badge = getAppPicture ("warning_badge.png");
        const int x = std::min (width - badgeRightMargin, font.getStringWidth (name) + badgeGap);
        g.drawImageTransformed (badge,
                                juce::AffineTransform::scale (0.5f).translated ((float) x, (float) badgeTop));
    }
}

void PatchPoolItem::itemClicked (const juce::MouseEvent& e)
{
    if (isMenuClick (e))
        showPopupMenu();
}

void PatchPoolItem::itemDoubleClicked (const juce::MouseEvent& e)
{
    if (!isMenuClick (e))
        showProperties();
}

void PatchPoolItem::itemSelectionChanged (bool)
{
    if (owner != nullptr)
        owner->sendChangeMessage();
}
