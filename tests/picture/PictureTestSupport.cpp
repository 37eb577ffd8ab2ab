/*
 * Helpers for the picture tests: paths into the fixtures folder, generated PDFs, a half-black
 * reference picture, a timer that drives the modal page chooser, test names built from rule
 * strings, and a pixel comparison. The timer from whenChooserOpens must be kept alive until the
 * chooser is shown.
 */
#include "tests/picture/PictureTestSupport.h"

#include "dialogs/ChoosePDFpageWindow.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cctype>

namespace picturetest {

QString fixture(const QString& name) {
    return QStringLiteral(GS_FIXTURES_DIR "/pictures/") + name;
}

void makePdf(const QString& path, QSizeF points, const std::vector<QColor>& pageColours) {
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, so `points` and the 20-point square map straight
    // onto the page.
    writer.setResolution(72); // painter units are points
    // ExactMatch keeps the custom size rather than snapping it to the nearest standard page size.
    writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    bool first = true;
    for (const QColor& colour : pageColours) {
        // The writer already has its first page, so a new page comes only before each later
        // colour.
        if (!first)
            writer.newPage();
        first = false;
        p.fillRect(QRectF(QPointF(0, 0), points), colour);
        p.fillRect(QRectF(0, 0, 20, 20), Qt::black);
    }
}

platform::PicturePtr quarterBlock(int width, int height) {
    auto pic = platform::Picture::create(width, height);
    QPainter p(&pic->image());
    p.fillRect(0, 0, width / 2, height / 2, Qt::black);
    return pic;
}

std::unique_ptr<QTimer> whenChooserOpens(std::function<void(ChoosePDFpageWindow*)> act) {
    auto timer = std::make_unique<QTimer>();
    // An interval of 0 fires on every pass of the event loop, including the chooser's own modal
    // loop.
    timer->setInterval(0);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [t = timer.get(), act] {
        ChoosePDFpageWindow* w = ChoosePDFpageWindow::existing();
        if (!w || !w->isVisible())
            return;
        // Stopping first makes `act` run only once.
        t->stop();
        act(w);
        // If `act` left the window open, PushButton2_Action is called so that the modal loop ends.
        if (ChoosePDFpageWindow::existing() && w->isVisible())
            w->PushButton2_Action();
    });
    timer->start();
    return timer;
}

std::string testName(const std::string& rule) {
    std::string name;
    for (char ch : rule)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

bool samePixels(const platform::PicturePtr& a, const platform::PicturePtr& b) {
    // Converting both to ARGB32 makes the same pixels in different formats compare equal, and a
    // null picture gives false.
    return a && b &&
           a->image().convertToFormat(QImage::Format_ARGB32) ==
               b->image().convertToFormat(QImage::Format_ARGB32);
}

} // namespace picturetest
