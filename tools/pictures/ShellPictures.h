#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the application shell: navigation bar tabs and buttons in their four states,
    connection icons, bar background and logo, check boxes, knob faces, the device picture of the
    "No Device Found" screen, favourite stars, the warning badge, the About picture and the save
    dialog's arrows. */
std::vector<Picture> shellPictures();
