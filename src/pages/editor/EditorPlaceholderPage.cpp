/*
 * Fills the page with one child that lets mouse clicks through, and appends a word for each
 * patch-list request to a list that grows until it is cleared.
 */
#include "pages/editor/EditorPlaceholderPage.h"

EditorPlaceholderPage::EditorPlaceholderPage (DeviceStatus& status)
    : EditorPageBase ("Editor")
    , screen ("Editor screen", status)
{
    setOpaque (true);
    screen.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (screen);
}

void EditorPlaceholderPage::selectCurrentPatchInList (bool force)
{
    requests.push_back (force ? "select force" : "select");
}

void EditorPlaceholderPage::clearPatchListSelection()
{
    requests.push_back ("clear");
}

void EditorPlaceholderPage::resized()
{
    screen.setBounds (getLocalBounds());
}
