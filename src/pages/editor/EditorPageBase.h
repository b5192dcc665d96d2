#pragma once

#include "pages/base/PageComponent.h"

/**
    What the main content asks of the editor page when the page or the device changes: select the
    device's current patch in the page's patch list (force: tell the page even when the selection
    stays), and drop that selection when another page shows. Message thread only.
*/
class EditorPageBase : public PageComponent
{
public:
    using PageComponent::PageComponent;

    virtual void selectCurrentPatchInList (bool force) = 0;
    virtual void clearPatchListSelection() = 0;
};
