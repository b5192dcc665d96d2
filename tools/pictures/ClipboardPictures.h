#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the Clipboard: the warning triangle that stands for an effect the device lacks in
    a clip's icon strip (drawn by its shape only, so the holes of its exclamation mark show). */
std::vector<Picture> clipboardPictures();
