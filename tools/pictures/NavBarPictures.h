#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the navigation bar: its tabs and buttons in their four states (plates and
    glyphs), the connection icons, the bar background and the logo. */
std::vector<Picture> navBarPictures();
