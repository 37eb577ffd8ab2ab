// The screen-grab overlay over an injected still: the band, the cut-out at pixel ratio 1 and
// 2, the shutter, Escape, and the alert when the desktop gives no still.
#include "platform/Screenshot.h"
#include "tests/dialogs/PanelsFixture.h"

#include <QTest>
#include <set>

namespace {

using panelstest::Panels;

// Each pixel tells where it is: red = x, green = y (in the still's own pixels).
platform::PicturePtr codedStill(int width, int height, double ratio) {
    // Pixel (x, y) is coloured (x % 256, y % 256, 7), so a cut-out pixel's colour names where it
    // came from in the still, e.g. (20, 10, 7) came from x 20, y 10.
    QImage still(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    // At ratio 2 the still covers half as many points as it has pixels: 240 x 160 pixels show as
    // 120 x 80 points.
    still.setDevicePixelRatio(ratio);
    return std::make_shared<platform::Picture>(still);
}

class Grab : public Panels {
  protected:
    // The source is cleared so that a later test does not still get this fixture's still.
    void TearDown() override {
        platform::setScreenshotSource({});
        Panels::TearDown();
    }

    // Injects the still as the desktop's picture, runs the menu command, expects it to report
    // success, and returns the overlay it opened (null if none).
    ScreenShotWindow* grab(platform::PicturePtr still) {
        platform::setScreenshotSource([still] { return still; });
        EXPECT_FALSE(w->_FileGrabScreenPicture_Action() == false);
        return ScreenShotWindow::existing();
    }
};

TEST_F(Grab, ADragUpAndLeftCutsTheRegionAndOpensItWithTheShutter) {
    ScreenShotWindow* o = grab(codedStill(200, 120, 1));
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->isVisible());
    o->Event_MouseDown(50, 40);
    o->Event_MouseDrag(20, 10);
    // The band keeps the two corners in order whatever way the drag goes: down at (50, 40) and
    // drag to (20, 10) gives left 20, top 10, 30 x 30.
    EXPECT_EQ(QRect(o->selRectX, o->selRectY, o->selRectWidth, o->selRectHeight), QRect(20, 10, 30, 30));
    o->Event_MouseUp(20, 10);
    EXPECT_TRUE(gone<ScreenShotWindow>());
    ASSERT_TRUE(w->theCurrentImage);
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(30, 30));
    EXPECT_EQ(w->theCurrentImage->image().pixel(0, 0), qRgb(20, 10, 7));
    // The far pixel is (49, 39), not (50, 40): the cut-out spans width and height from the band's
    // left and top.
    EXPECT_EQ(w->theCurrentImage->image().pixel(29, 29), qRgb(49, 39, 7));
    EXPECT_EQ(recorder->soundsPlayed, QStringList{"photoShutter.aiff"});
}

TEST_F(Grab, OnAScreenOfPixelRatio2TheCutOutHasTheScreensRealPixels) {
    ScreenShotWindow* o = grab(codedStill(240, 160, 2)); // 120 x 80 points
    ASSERT_TRUE(o);
    o->Event_MouseDown(10, 20);
    o->Event_MouseDrag(40, 50);
    o->Event_MouseUp(40, 50);
    ASSERT_TRUE(w->theCurrentImage);
    // 30 x 30 points from (10, 20) become 60 x 60 pixels from (20, 40), whose last pixel is (79,
    // 99).
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(60, 60));
    EXPECT_EQ(w->theCurrentImage->image().pixel(0, 0), qRgb(20, 40, 7));
    EXPECT_EQ(w->theCurrentImage->image().pixel(59, 59), qRgb(79, 99, 7));
}

TEST_F(Grab, AClickOrAOneWayDragGrabsNothingAndTheNextDragWorks) {
    ScreenShotWindow* o = grab(codedStill(100, 100, 1));
    o->Event_MouseDown(30, 30);
    o->Event_MouseUp(30, 30);
    o->Event_MouseDown(30, 30);
    o->Event_MouseDrag(60, 30);
    o->Event_MouseUp(60, 30);
    // After a zero-size band the overlay stays open with no picture and no shutter, so the user
    // can drag again.
    EXPECT_EQ(ScreenShotWindow::existing(), o);
    EXPECT_FALSE(w->theCurrentImage);
    EXPECT_TRUE(recorder->soundsPlayed.isEmpty());
    // Back at the anchor's x the band keeps its last left and width.
    o->Event_MouseDown(30, 30);
    o->Event_MouseDrag(40, 35);
    o->Event_MouseDrag(30, 38);
    // The drag to (40, 35) set left 30, width 10; back at x 30 those stay, and only the height
    // follows to 38 - 30 = 8.
    EXPECT_EQ(QRect(o->selRectX, o->selRectY, o->selRectWidth, o->selRectHeight), QRect(30, 30, 10, 8));
    o->Event_MouseUp(30, 38);
    EXPECT_EQ(w->theCurrentImage->image().size(), QSize(10, 8));
}

TEST_F(Grab, EscapeClosesWithoutGrabbing) {
    open();
    const platform::PicturePtr shown = w->theCurrentImage;
    ScreenShotWindow* o = grab(codedStill(100, 100, 1));
    o->Event_MouseDown(10, 10);
    o->Event_MouseDrag(50, 50);
    QTest::keyClick(o, Qt::Key_Escape);
    EXPECT_TRUE(gone<ScreenShotWindow>());
    // The shown picture is still the very same object, so Escape neither grabbed nor replaced
    // anything.
    EXPECT_EQ(w->theCurrentImage, shown);
    EXPECT_TRUE(recorder->soundsPlayed.isEmpty());
}

TEST_F(Grab, ThePaintedBandIsDotsFromItsTopLeftCorner) {
    const std::vector<QPoint> dots = ScreenShotWindow::bandDots(QRect(5, 5, 1, 1));
    std::set<std::pair<int, int>> distinct;
    for (QPoint p : dots)
        distinct.insert({p.x(), p.y()});
    // A 1 x 1 band gives dots on its edges at (5, 5), (6, 5) and (5, 6), but not at the far corner
    // (6, 6).
    const std::set<std::pair<int, int>> expected{{5, 5}, {6, 5}, {5, 6}};
    EXPECT_EQ(distinct, expected);
    EXPECT_TRUE(ScreenShotWindow::bandDots(QRect(5, 5, 0, 0)).empty());

    ScreenShotWindow* o = grab(codedStill(100, 100, 1));
    // Sized to the still, so that the overlay's pixels and the still's pixels share coordinates in
    // the checks below.
    o->resize(100, 100);
    o->Event_MouseDown(10, 10);
    o->Event_MouseDrag(20, 14);
    const QImage shown = o->grab().toImage();
    // On the top edge the dots alternate from the corner at x 10: x 12 is a dot, x 11 shows the
    // still.
    EXPECT_EQ(shown.pixel(12, 10), qRgb(120, 120, 120));
    EXPECT_EQ(shown.pixel(11, 10), qRgb(11, 10, 7)); // the still between dots
    EXPECT_EQ(shown.pixel(20, 14), qRgb(20, 14, 7)); // the far corner is never set
}

TEST_F(Grab, WithoutAStillTheCommandSaysSo) {
    // The source gives a null picture, so no overlay opens and the command shows one alert
    // instead.
    platform::setScreenshotSource([] { return platform::PicturePtr(); });
    w->_FileGrabScreenPicture_Action();
    EXPECT_FALSE(ScreenShotWindow::existing());
    ASSERT_EQ(recorder->alerts.size(), 1u);
    EXPECT_EQ(recorder->alerts[0].message, "Screen Grab Unavailable");
}

} // namespace
