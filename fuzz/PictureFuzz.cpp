// Picture files come from anywhere; each kind's decoder gets its own target (GS_FUZZ_KIND).
#include "formats/PictureIO.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // image format plug-ins are found through it
    // A few bytes may honestly describe 100 megapixels, seconds of work each; a smaller bound
    // keeps every input quick while every check still runs.
    platform::setMaxPicturePixelsForFuzzing(4'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::PicturePtr picture =
        platform::pictureFromData(bytes, platform::PictureKind::GS_FUZZ_KIND);
    if (picture &&
        picture->image().width() * qint64(picture->image().height()) > platform::maxPicturePixels())
        std::abort();
    return 0;
}
