#pragma once

#include "catalogue/formats/ClipData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    Where a clip dragged onto the effect-chain overview comes from: the Clipboard's rows, whose
    drags carry the description "ClipboardItem". The overview asks it whether a drag is its own and
    whether the selected clip fits the patch being edited; the editor page asks it for the clip to
    insert once the overview reports the drop. Message thread.
*/
class ClipDragSource
{
public:
    virtual ~ClipDragSource() = default;

    /** Whether a drag started by that component carries this source's selected clip. */
    virtual bool isClipDragSource (const juce::Component* sourceComponent) const = 0;

    /** The slots the selected clip's units use. */
    virtual int getSelectedUsage() const = 0;

    /** The editing patch's DSP load plus the selected clip's, in percent. */
    virtual float getSelectedDspLoad() const = 0;

    /** Whether the device can take the selected clip. */
    virtual bool isSelectedCompatible() const = 0;

    /** The selected clip as read now; nothing when there is none or it cannot be read. */
    virtual std::optional<ClipData> getSelectedClip() const = 0;
};
