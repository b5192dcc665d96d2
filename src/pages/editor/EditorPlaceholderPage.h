#pragma once

#include "pages/base/PlaceholderPage.h"
#include "pages/editor/EditorPageBase.h"

#include <string>
#include <vector>

/**
    Stands in for the editor page until it exists: a child placeholder paints the device screen over
    the whole page, and the patch-list requests are only remembered ("select", "select force",
    "clear"), so that the shell's page switching can be followed. Message thread only.
*/
class EditorPlaceholderPage : public EditorPageBase
{
public:
    explicit EditorPlaceholderPage (DeviceStatus& status);

    void selectCurrentPatchInList (bool force) override;
    void clearPatchListSelection() override;

    /** The patch-list requests so far, in order. */
    const std::vector<std::string>& getRequests() const { return requests; }
    void clearRequests() { requests.clear(); }

    void resized() override;

private:
    PlaceholderPage screen;
    std::vector<std::string> requests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPlaceholderPage)
};
