#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the application shell shared across its pages: toggles, knob faces, the device
    picture of the "No Device Found" screen, favourite stars and the warning badge. */
std::vector<Picture> shellPictures();
