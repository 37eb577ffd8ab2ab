/*
 * Checks the main window's content area against a table of designed rectangles, edge locks and
 * start-up enabled states, then checks texts, tips, slider ranges, the results list, the colour
 * chips, the Tab order and the type-ahead timer. Each test first calls StartedProgram::get(),
 * which starts the program once for the whole run. Rectangles are read in the central widget's
 * coordinates through placeOf, whatever the control's parent is. Tests that resize the window put
 * it back to the design size, so later tests measure the design layout again.
 */
#include "tests/app/StartupFixture.h"

#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
// Bit flags ORed into Placed::locks, one for each edge of the content area that a control keeps
// its distance to.
enum { L = 1, T = 2, R = 4, B = 8 };
// One expected control: its object name, its rectangle at the design size, its edge locks and
// whether start-up left it enabled.
struct Placed {
    const char* name;
    QRect designed; // window pixels
    // Read by ResizingFollowsTheEdgeLocks: L and R together widen the control, R alone moves it
    // right, and T with B or B alone do the same vertically.
    int locks;
    bool enabledAtStart;
};
// Order does not matter, because each row is found by object name. A -1 coordinate puts a control
// one pixel outside the content's left or top edge.
const Placed kControls[] = {
    {"ToolCanvas", {-1, 300, 649, 75}, L | R | B, true},
    {"autoSelectBtn", {143, 330, 83, 20}, L | B, false},
    {"ProgressText", {238, 330, 134, 20}, L | R | B, true},
    {"SelectToolCanvas", {60, 329, 37, 22}, L | B, true},
    {"EraserToolCanvas", {97, 329, 37, 22}, L | B, true},
    {"ProgressBar1", {378, 333, 112, 16}, R | B, true},
    {"Listbox1", {-1, 374, 649, 193}, L | R | B, false},
    {"backgroundBevelButton", {599, 275, 32, 22}, R | B, false},
    {"foregroundBevelButton", {563, 275, 32, 22}, R | B, false},
    {"RotateSlider", {171, 281, 75, 16}, L | B, false},
    {"StaticText1", {131, 276, 38, 20}, L | B, false},
    {"scaleSlider", {42, 281, 75, 16}, L | B, false},
    {"StaticText2", {8, 276, 33, 20}, L | B, false},
    {"MainCanvas", {-1, -1, 649, 273}, L | T | R | B, true},
    {"HandToolCanvas", {23, 329, 37, 22}, L | B, true},
    {"IdentifyButton", {499, 329, 122, 20}, R | B, true},
};

// Root for every lookup and every measured rectangle in this file.
QWidget* content() {
    return MainWindow::instance()->centralWidget();
}
// findChild searches recursively, so controls nested inside ToolCanvas are found too. It returns
// null for an unknown name, which the callers assert against.
QWidget* control(const char* name) {
    return content()->findChild<QWidget*>(name);
}
// Maps the widget's origin through all of its parents, so a control sitting on the strip reports
// where it is in the content area, not in the strip.
QRect placeOf(QWidget* w) {
    return QRect(w->mapTo(content(), QPoint(0, 0)), w->size());
}

// The window's frame and menus take a fixed amount of space around the content, so only the
// difference is added. For example, a window of 647x610 around 647x587 content, asked for 767x667,
// becomes 767x690. processEvents lets the resize and layout run before anything is measured.
void resizeContent(QSize size) {
    MainWindow* w = MainWindow::instance();
    w->resize(w->size() + (size - content()->size()));
    QApplication::processEvents();
}
} // namespace

TEST(MainWindowLayout, EveryControlWhereItsDesignPutsIt) {
    StartedProgram::get();
    resizeContent({MainWindow::kDesignWidth, MainWindow::kDesignHeight});
    // The design-size constants must come out at 647x587, or none of the rectangles in the table
    // can match.
    ASSERT_EQ(content()->size(), QSize(647, 587));
    EXPECT_TRUE(MainWindow::instance()->windowTitle().startsWith("Glyphscout"));
    for (const Placed& c : kControls) {
        SCOPED_TRACE(c.name);
        QWidget* w = control(c.name);
        ASSERT_TRUE(w);
        // Exact match: position and size both come from the table.
        EXPECT_EQ(placeOf(w), c.designed);
        EXPECT_TRUE(w->isVisible());
    }
    // The tool buttons lie on the window itself, the other strip controls on the strip.
    EXPECT_EQ(control("HandToolCanvas")->parentWidget(), content());
    EXPECT_EQ(control("SelectToolCanvas")->parentWidget(), content());
    // Because autoSelectBtn's parent is the strip, its place in the content area shows that it
    // moves together with the strip.
    EXPECT_EQ(control("autoSelectBtn")->parentWidget(), control("ToolCanvas"));
}

TEST(MainWindowLayout, ResizingFollowsTheEdgeLocks) {
    StartedProgram::get();
    resizeContent({MainWindow::kDesignWidth, MainWindow::kDesignHeight});
    const int dx = 120, dy = 80;
    resizeContent({MainWindow::kDesignWidth + dx, MainWindow::kDesignHeight + dy});
    ASSERT_EQ(content()->size(), QSize(647 + dx, 587 + dy));
    for (const Placed& c : kControls) {
        SCOPED_TRACE(c.name);
        // Worked case with dx 120 and dy 80. ProgressBar1 (R|B) at 378,333 moves to 498,413 at the
        // same size. ToolCanvas (L|R|B) grows to 769 wide and moves down to y 380. MainCanvas (all
        // four locks) grows to 769x353.
        QRect want = c.designed;
        if ((c.locks & L) && (c.locks & R))
            want.setWidth(want.width() + dx);
        else if (c.locks & R)
            want.translate(dx, 0);
        if ((c.locks & T) && (c.locks & B))
            want.setHeight(want.height() + dy);
        else if (c.locks & B)
            want.translate(0, dy);
        // Controls on the strip travel with it and keep their own locks on it.
        EXPECT_EQ(placeOf(control(c.name)), want);
    }
    // Restores the design size so the following tests see the designed layout.
    resizeContent({MainWindow::kDesignWidth, MainWindow::kDesignHeight});
}

TEST(MainWindowLayout, CannotBeMadeSmallerThanItsMinimum) {
    StartedProgram::get();
    // Asks for far less than the minimum. The window clamps the request, so the content area stays
    // at least 641x500.
    resizeContent({300, 200});
    EXPECT_GE(content()->width(), 641);
    EXPECT_GE(content()->height(), 500);
    resizeContent({MainWindow::kDesignWidth, MainWindow::kDesignHeight});
}

TEST(MainWindowLayout, InitialStatesTextsAndTips) {
    const StartedProgram& program = StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    for (const Placed& c : kControls)
        EXPECT_EQ(program.enabledAtStart.value(c.name), c.enabledAtStart) << c.name;

    // Taken from the start-up snapshot for the same reason: opening a picture changes this caption
    // to "Identify Font".
    EXPECT_EQ(program.identifyCaptionAtStart, "Open Picture");
    EXPECT_TRUE(w->IdentifyButton()->isDefault());
    EXPECT_EQ(w->StaticText1()->text(), "Rotate:");
    EXPECT_EQ(w->StaticText2()->text(), "Scale:");
    EXPECT_EQ(w->autoSelectBtn()->text(), "Auto Select");
    EXPECT_EQ(w->autoSelectBtn()->toolTip(), "Automatic character selection when using the selection tool");
    EXPECT_EQ(w->HandToolCanvas()->toolTip(), "Hand Tool");
    EXPECT_EQ(w->SelectToolCanvas()->toolTip(), "Selection Tool");
    EXPECT_EQ(w->EraserToolCanvas()->toolTip(), "Eraser Tool");
    EXPECT_EQ(w->backgroundBevelButton()->toolTip(), "Set Background Color");
    EXPECT_EQ(w->foregroundBevelButton()->toolTip(), "Set Font Color");
    EXPECT_EQ(w->RotateSlider()->toolTip(), "Rotate image angle");
    EXPECT_EQ(w->scaleSlider()->toolTip(), "Scale image size");

    EXPECT_EQ(w->RotateSlider()->minimum(), 0);
    EXPECT_EQ(w->RotateSlider()->maximum(), 360);
    EXPECT_EQ(w->scaleSlider()->maximum(), 200);
    EXPECT_EQ(w->scaleSliderLastValue, 100);
    EXPECT_EQ(w->rotateSliderLastValue, 180);
    EXPECT_EQ(w->ProgressBar1()->maximum(), 100);
    EXPECT_EQ(w->KeystrokeTimer()->interval(), 1000);
    EXPECT_FALSE(w->KeystrokeTimer()->isActive());

    // The results list: headings shown even when empty, the third column out of sight.
    EXPECT_EQ(w->Listbox1()->headerItem()->text(0), " Font");
    EXPECT_EQ(w->Listbox1()->headerItem()->text(1), " Foundry");
    EXPECT_TRUE(w->Listbox1()->isColumnHidden(2));
    EXPECT_FALSE(w->Listbox1()->header()->isHidden());
    EXPECT_EQ(w->Listbox1()->topLevelItemCount(), 0);

    // Chips start as a white background swatch and a black ink swatch, 6 pixels smaller.
    EXPECT_EQ(w->backgroundBevelButton()->iconSize(), QSize(26, 16));
    // The pixmap is requested at the icon's own size. Point 10,8 lies inside the swatch, while 0,0
    // lies on its frame.
    const QImage back = w->backgroundBevelButton()->icon().pixmap(26, 16).toImage();
    const QImage fore = w->foregroundBevelButton()->icon().pixmap(26, 16).toImage();
    EXPECT_EQ(QColor(back.pixel(10, 8)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(fore.pixel(10, 8)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(fore.pixel(0, 0)), QColor(180, 180, 180)) << "framed in light grey";
}

TEST(MainWindowLayout, KeyboardOrderFollowsTheDesign) {
    StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    const QList<QWidget*> expected = {w->autoSelectBtn(), w->Listbox1(),    w->IdentifyButton(),
                                      w->RotateSlider(),  w->scaleSlider(), w->MainCanvas()};
    // Checks only consecutive pairs. Starting from each widget, the walk follows the focus chain
    // and skips widgets without Tab focus, and the first widget it reaches must be the next one in
    // the list.
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QWidget* next = expected[i - 1]->nextInFocusChain();
        // If the chain runs out, next becomes null and the expectation below fails instead of
        // looping.
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, expected[i]) << "after " << expected[i - 1]->objectName().toStdString();
    }
}

TEST(MainWindowLayout, TypeAheadBufferEmptiesWhenTheTimerFires) {
    StartedProgram::get();
    MainWindow* w = MainWindow::instance();
    w->keyStroke = "hel";
    w->KeystrokeTimer()->start();
    // Emits the timer's timeout signal at once on this thread, instead of waiting the 1000 ms
    // interval. The connected handler must clear the buffer and stop the timer.
    QMetaObject::invokeMethod(w->KeystrokeTimer(), "timeout");
    EXPECT_TRUE(w->keyStroke.isEmpty());
    EXPECT_FALSE(w->KeystrokeTimer()->isActive());
}
