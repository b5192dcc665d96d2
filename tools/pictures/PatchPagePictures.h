#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the patch page: the four grey arrows beside "Backup All" and "Restore All" that
    show which way the patches go. */
std::vector<Picture> patchPagePictures();
