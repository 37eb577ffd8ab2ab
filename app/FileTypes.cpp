/*
 * Builds the seven picture file types, each from a name and a semicolon-separated extension list,
 * registers each one with the platform registry as it is made, and keeps it in the matching
 * namespace global.
 */
#include "app/FileTypes.h"

namespace FileTypes {

namespace {
platform::FileType make(const char* name, const char* extensions) {
    platform::FileType t;
    t.name = QString::fromLatin1(name);
    t.extensions = QString::fromLatin1(extensions);
    t.macType = QStringLiteral("****");
    t.macCreator = QStringLiteral("****");
    platform::registerFileType(t);
    return t;
}
} // namespace

void _Initialize() {
    pjpeg = make("jpeg", ".jfif;.jpe;.jpeg;.jpg");
    ppng = make("png", ".png");
    pgif = make("gif", ".gif");
    ppict = make("pict", ".pict;.pic;.pct");
    ptiff = make("tiff", ".jfx;.tif;.tiff");
    ppdf = make("pdf", ".pdf; .ps");
    ppsd = make("psd", ".psd");
}

} // namespace FileTypes
