#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A text from a device patch or a patch file (names, comments) as a JUCE string. The bytes should
    be UTF-8 but are not checked anywhere on their way in, and JUCE reads an invalid sequence past
    the end of its buffer; each byte that does not start a whole, valid sequence becomes U+FFFD. */
juce::String textFromDeviceBytes (const std::string& bytes);
