#pragma once

#include "pixels/Picture.h"

#include <functional>

namespace platform {

// A still of the whole main screen; null when the system gives none (some Wayland sessions).
PicturePtr screenshot();

// Test seam: supplies the still in place of the screen; an empty function restores it.
void setScreenshotSource(std::function<PicturePtr()> source);

} // namespace platform
