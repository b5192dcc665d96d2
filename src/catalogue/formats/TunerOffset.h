#pragma once

#include <cstdint>

/** The colour tuner's needle offset from the tuner's coded reading byte (the last "Tuner Data MSB"):
    whole steps far from the target (-50 to -1, 1 to 49), tenths nearer (-0.9 to -0.1, 0.1 to 0.9)
    and fiftieths around it (-0.08 to 0.08), exactly 0 for 64. NaN when there is no reading: the
    colour tuner is off, or the byte is 0 or 127 and above. */
float decodeTunerOffset (bool colourTuner, uint8_t tunerDataMsb);
