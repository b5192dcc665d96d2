#pragma once

#include <juce_core/juce_core.h>

/*
    Names used by the IR Pool and by the list of the device's IR slots. The two drag descriptions are
    read by both: the IR list accepts exactly the drags the IR Pool starts. Built during static
    initialisation and never changed.
*/

/** The IR Pool's index file, in "ImpulseResponses" under the data root. */
extern const juce::String irPoolFileName;

/** ValueTree type of one IR node (properties "name" and "filename"). */
extern const juce::String irNodeType;

/** ValueTree type of an IR group node (property "name"). */
extern const juce::String irGroupNodeType;

/** Drag description of an IR dragged out of the IR Pool. */
extern const juce::String irPoolItemDragDescription;

/** Drag description of any other IR Pool item (a group). */
extern const juce::String irPoolGroupDragDescription;

/** Extension of the files the IR list takes from the desktop, compared without regard to case. */
extern const juce::String wavFileExtension;
