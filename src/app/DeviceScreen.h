#pragma once

// The device screen is drawn by the widgets layer, so that pages can paint it too.
#include "app/widgets/DeviceScreen.h"
