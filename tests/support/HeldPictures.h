#pragma once

#include "app/GlobalModule.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"

#include <set>
#include <variant>
#include <vector>

namespace testsupport {

// The pixel bytes the window holds, each buffer counted once: the working picture, its base,
// the picture as loaded and the undo record's pictures, with their masks.
inline double heldPixelBytes(const MainWindow& w) {
    std::vector<platform::PicturePtr> all{w.theCurrentImage, w.theOriginalImage, w.theResetImage};
    if (const auto* record = std::get_if<std::vector<platform::PicturePtr>>(&GlobalModule::gUndoMgr->state()))
        all.insert(all.end(), record->begin(), record->end());
    std::set<const uchar*> seen;
    double bytes = 0;
    for (const platform::PicturePtr& p : all)
        for (const platform::PicturePtr& q : {p, p ? p->existingMask() : nullptr})
            if (q && seen.insert(q->image().constBits()).second)
                bytes += double(q->image().sizeInBytes());
    return bytes;
}

} // namespace testsupport
