#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the editor page itself: its two header panels (light and black display window),
    the pedal-size toggle, the header buttons in their four states and SAVE's four looks. */
std::vector<Picture> editorPagePictures();
