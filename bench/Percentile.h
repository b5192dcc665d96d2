#pragma once

#include <algorithm>
#include <vector>

/** The value at fraction p (0 to 1) of the sorted values; none: 0. */
inline double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) ((double) values.size() * p))];
}
