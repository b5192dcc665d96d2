/*
 * Hands out one shared table and resets it by expanding the list into assignments.
 */
#include "constants/Timing.h"

Timing& Timing::get()
{
    static Timing timing;
    return timing;
}

void Timing::reset()
{
#define TW_TIMING_RESET(name, value) name = value;
    TW_TIMING_VALUES (TW_TIMING_RESET)
#undef TW_TIMING_RESET
}
