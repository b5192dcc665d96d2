#pragma once

#include "catalogue/formats/ClipData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class VfxEffect;

/**
    What the Clipboard and the editor page ask of the controller about clips: reading and writing
    ".vclp" files, whether a clip suits the connected device and the patch being edited, its DSP
    load, making a clip of the editing patch's units and splicing one back, and the device's
    installed effects (to tell which of a clip's effects the device lacks). TW implements it.

    Threads: the views call it on the message thread. The file operations touch only the file they
    are given; the questions read copies of the controller's state taken under its model lock.
    importClipIntoEditingPatch waits for the device (bounded) and is never called on the MIDI input
    thread. The effect records returned belong to the effect registry and outlive the call.
*/
class ClipOperations
{
public:
    virtual ~ClipOperations() = default;

    /** Reads the file into out (passed empty) and resolves its effect ids; false for a missing,
        empty or malformed file. */
    virtual bool readClipFile (const juce::File& file, ClipData* out) = 0;

    /** Writes the whole file anew, through a temporary renamed over it once complete; the file, or
        an empty File when it could not be written (the previous copy then stays). */
    virtual juce::File writeClipFile (juce::File file, const ClipData& clip) = 0;

    /** The clip may be dropped on the editing patch. */
    virtual bool isClipCompatible (const ClipData& clip) const = 0;

    /** The clip's masks do not match the device, or one of its effects is invalid or not for it. */
    virtual bool clipHasIncompatibleEffects (const ClipData& clip) const = 0;

    /** The clip's effects' DSP loads as a percentage of the device's capacity; 0 while unknown. */
    virtual float getDspLoadPercent (const ClipData& clip) const = 0;

    /** The editing patch's units firstUnit up to endUnit written as a clip file; an empty File when
        nothing could be written. */
    virtual juce::File createClipFromEditingPatch (juce::File file, const std::string& name,
                                                   uint8_t firstUnit, uint8_t endUnit) = 0;

    /** Splices the clip into the editing patch after unit afterUnit (255: before the first). */
    virtual bool importClipIntoEditingPatch (const ClipData& clip, uint8_t afterUnit) = 0;

    /** The modules installed on the device, in list order. */
    virtual std::vector<VfxEffect*> getInstalledEffects() const = 0;
};
