/*
 * Maps a tuner byte to a needle offset through linear bands tested in ascending order, so each
 * test needs only its upper bound.
 */
#include "catalogue/formats/TunerOffset.h"

#include <limits>

float decodeTunerOffset (bool colourTuner, uint8_t tunerDataMsb)
{
    const int v = tunerDataMsb;
    if (!colourTuner || v == 0 || v >= 127)
        return std::numeric_limits<float>::quiet_NaN();

    const float f = (float) v;
    if (v <= 50)
        return f - 51.0f;
    if (v <= 59)
        return (f - 50.0f) * 0.1f - 1.0f;
    // Tested apart because 5 * 0.02 - 0.1 may miss zero in float.
    if (v == 64)
        return 0.0f;
    if (v <= 68)
        return (f - 59.0f) * 0.02f - 0.1f;
    if (v <= 77)
        return (f - 69.0f) * 0.1f + 0.1f;
    return f - 77.0f;
}
