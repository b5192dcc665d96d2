#pragma once

#include "Picture.h"

#include <vector>

/** The pictures of the editor page's effect pedals (lamps, foot switch, the warning faces' marks,
    output-up badge, name plates, looper legends and note symbols) and of its effect-chain overview
    (its five cursors, the collapsed-unit mark, the insertion marker and the clip mark). */
std::vector<Picture> editorPictures();
