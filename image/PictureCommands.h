#pragma once

#include "image/PictureTransforms.h"
#include "pixels/Picture.h"

#include <optional>

// The whole-picture commands as plain functions of the window's two pictures, so that they can
// run on a worker: each takes the pictures as they are and gives new ones, never changing the
// pixels of the pictures it was given (the window goes on showing them meanwhile).
namespace PictureCommands {

// The working picture (as shown: turned, zoomed) and the base picture it is made from.
struct Pair {
    platform::PicturePtr working;
    platform::PicturePtr base;
    explicit operator bool() const { return working && base; }
};

// Each picture inverted within its own mask. Empty when there is no room for the result.
Pair inverted(Pair pictures);
// Both pictures grey (luminance).
Pair grayscaled(Pair pictures);
// Grey, levelled by each picture's own histogram, darkened and contrasted, and inverted
// where the working picture would come out mostly dark.
Pair autoAdjusted(Pair pictures);
// Brightness, then contrast, on both pictures.
Pair brightenedThenContrasted(Pair pictures, int brightness, int contrast);

// The working picture a turn (turnFirst) or a zoom makes from the base: turned by `angle`,
// zoomed to `percent`. The base is brought to 32 bits first. Empty when too large to make.
Pair turnedAndZoomed(platform::PicturePtr base, bool turnFirst, double angle, double percent);

// What an opening does to a freshly decoded picture with Auto Resize or Auto Adjust on:
// the zoom that fits the canvas, the working picture made at it, and the adjusted pictures.
struct Opening {
    PictureTransforms::FlatPicture flat;
    int fitZoom = 0; // 0: left at 100 %
    Pair unadjusted; // the pictures before the adjustment (its undo record)
    Pair adjusted;   // empty when not adjusted
};
Opening opened(PictureTransforms::FlatPicture flat, int canvasHeight, bool autoResize, bool autoAdjust);

} // namespace PictureCommands
