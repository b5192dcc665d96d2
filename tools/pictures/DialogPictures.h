#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the dialogs: the About picture, the save dialog's step arrows in their four
    states and its arrow, and the check boxes of settings-style windows. */
std::vector<Picture> dialogPictures();
