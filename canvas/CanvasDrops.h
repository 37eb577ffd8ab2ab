#pragma once

#include "formats/PictureIO.h"

#include <QString>

class QMimeData;

// What the canvas takes from a drop: a picture handed over as data, or the first local file of
// the accepted types (a folder too, so that opening it says why it cannot be opened).
namespace CanvasDrops {

struct Item {
    platform::PictureData picture; // undecoded: the window decodes it on a worker
    QString file;
};

bool accepts(const QMimeData* data, const QString& typeNames);
// The one item a drop opens: the picture when there is one, else the first acceptable file.
Item firstItem(const QMimeData* data, const QString& typeNames);

} // namespace CanvasDrops
