#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the IR page: the "IN USE" badge of a slot that a patch uses. */
std::vector<Picture> irPagePictures();
