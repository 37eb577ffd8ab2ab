/*
 * Takes a still of the primary screen as a Picture, or returns whatever the function installed by
 * setScreenshotSource gives instead; an installed source is asked first on every call, and an
 * empty one falls back to the screen.
 */
#include "platform/Screenshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace platform {

namespace {
std::function<PicturePtr()> g_source;
}

PicturePtr screenshot() {
    if (g_source)
        return g_source();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const QPixmap still = screen->grabWindow(0);
    if (still.isNull())
        return nullptr;
    return std::make_shared<Picture>(still.toImage());
}

void setScreenshotSource(std::function<PicturePtr()> source) {
    g_source = std::move(source);
}

} // namespace platform
