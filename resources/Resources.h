#pragma once

#include "pixels/Picture.h"
#include "platform/Sound.h"

#include <QString>

// The bundle's pictures and sounds. Each accessor loads its file at first use and then
// returns the same object at every call: callers compare pictures by identity.
// A picture that failed to load is tried again at the next call; a sound is tried once.
namespace Resources {

// "Resources" beside the folder that holds the executable; empty when there is none.
QString resourcesFolder();

// Starts decoding every picture of the bundle on workers, at the very start; each accessor
// then takes its picture from there (waiting for it if need be) instead of decoding it.
void startDecoding();

platform::PicturePtr general_mask();
platform::PicturePtr general();
platform::PicturePtr splash_mask();
platform::PicturePtr splash();
platform::PicturePtr search_options_mask();
platform::PicturePtr search_options();
platform::PicturePtr macbackground();
platform::PicturePtr idwindowmask();
platform::PicturePtr idwindow1();
platform::PicturePtr cancel();
platform::PicturePtr cancelover();
platform::PicturePtr leftshadow();
platform::PicturePtr bottomleftshadow();
platform::PicturePtr bottomshadow();
platform::PicturePtr toprightshadow();
platform::PicturePtr rightshadow();
platform::PicturePtr topleftshadow();
platform::PicturePtr topshadow();
platform::PicturePtr bottomrightshadow();
platform::PicturePtr eraserdisabled();
platform::PicturePtr eraserover();
platform::PicturePtr eraserdown();
platform::PicturePtr erasernormal();
platform::PicturePtr selectdisabled();
platform::PicturePtr selectdown();
platform::PicturePtr selectover();
platform::PicturePtr selectnormal();
platform::PicturePtr handdisabled();
platform::PicturePtr handdown();
platform::PicturePtr handover();
platform::PicturePtr handnormal();
platform::PicturePtr question_icon();
platform::PicturePtr tipsguide();
platform::PicturePtr startPic();
platform::PicturePtr help_viewer();

platform::SoundPtr photoShutter();
platform::SoundPtr Tink();

// Forgets every cached picture and sound (tests only).
void resetForTesting();

} // namespace Resources
