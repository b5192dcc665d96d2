#pragma once

#include "Picture.h"

#include <vector>

/** The tuner displays' pieces: the monochrome look's blocks, centre pieces and indicators (each lit
    and unlit), the two flat signs and the colour look's red and green arrows. */
std::vector<Picture> tunerPictures();
