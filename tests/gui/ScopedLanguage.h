#pragma once

#include "GuiTestHelpers.h"

/** Runs a test in a language: sets "language" and installs the shipped translation table for
    "ja"; afterwards English again, with no table. */
class ScopedLanguage
{
public:
    explicit ScopedLanguage (const juce::String& language);
    ~ScopedLanguage();

    ScopedLanguage (const ScopedLanguage&) = delete;
    ScopedLanguage& operator= (const ScopedLanguage&) = delete;
};
