#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the effect page and its Effect Pool: the information panel's "Load to Device"
    tag in its four states and the badge of a module that can be loaded again. */
std::vector<Picture> effectPoolPictures();
