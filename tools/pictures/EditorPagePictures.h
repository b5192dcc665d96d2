#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the editor page itself: its two header panels (light and black display window),
    the pedal-size toggle, the header buttons in their four states, SAVE's four looks and the amp an
    empty unit shows in the chain. */
std::vector<Picture> editorPagePictures();
