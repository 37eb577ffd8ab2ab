/*
 * Decides whether a drop onto the canvas is taken and what it opens. Picture data in the drop
 * comes before any file; otherwise the first local URL that is a folder or matches the type names
 * is used. Both functions judge URLs with acceptableFile, and a null drop is refused or yields an
 * empty Item.
 */
#include "canvas/CanvasDrops.h"

#include "platform/FileTypeRegistry.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace CanvasDrops {
namespace {
bool acceptableFile(const QUrl& url, const QString& typeNames) {
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // Non-local URLs are refused before any path test, so toLocalFile is only called on file URLs.
    return QFileInfo(path).isDir() || platform::fileMatchesTypes(path, typeNames);
}
} // namespace

bool accepts(const QMimeData* data, const QString& typeNames) {
    if (!data)
        return false;
    if (platform::offersPicture(data))
        return true;
    for (const QUrl& url : data->urls())
        if (acceptableFile(url, typeNames))
            return true;
    return false;
}

Item firstItem(const QMimeData* data, const QString& typeNames) {
    Item item;
    if (!data)
        return item;
    // An empty result means the drop carries no picture data, so the URLs are tried next.
    item.picture = platform::pictureDataOf(data, platform::DataRoad::Drop);
    if (!item.picture.isEmpty())
        return item;
    for (const QUrl& url : data->urls()) {
        if (acceptableFile(url, typeNames)) {
            item.file = url.toLocalFile();
            break;
        }
    }
    return item;
}

} // namespace CanvasDrops
