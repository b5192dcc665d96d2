/*
 * Defines the program's entry point, through which JUCE creates and runs TonewrightApplication.
 */
#include "app/TonewrightApplication.h"

START_JUCE_APPLICATION (TonewrightApplication)
