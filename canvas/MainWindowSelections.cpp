#include "app/GlobalModule.h"
#include "canvas/SelectionSet.h"
#include "image/ColorDetection.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QToolButton>

// The window's handle codes are the hit test's.
static_assert(int(MainWindow::handleNone) == SelectionSet::handleNone &&
              int(MainWindow::handleTopLeft) == SelectionSet::handleTopLeft &&
              int(MainWindow::handleBottomLeft) == SelectionSet::handleBottomLeft &&
              int(MainWindow::handleTopRight) == SelectionSet::handleTopRight &&
              int(MainWindow::handleBottomRight) == SelectionSet::handleBottomRight &&
              int(MainWindow::handleWarningIcon) == SelectionSet::handleWarningIcon);

namespace {
double zoomOf(const MainWindow& w) {
    return w.scaleSlider()->value() / 100.0;
}

QSize questionIconSize() {
    const platform::PicturePtr icon = Resources::question_icon();
    return icon ? QSize(icon->width(), icon->height()) : QSize();
}
} // namespace

bool MainWindow::inRect(int x, int y, int left, int top, int width, int height) {
    return SelectionSet::inRect(x, y, left, top, width, height);
}

int MainWindow::inWhichRect(int x, int y) {
    return SelectionSet::inWhichRect(selRects, zoomOf(*this), x, y);
}

int MainWindow::inHandle(int x, int y) {
    if (theCurrentRect < 0 || theCurrentRect >= int(selRects.size()))
        return handleNone;
    return SelectionSet::inHandle(selRects[theCurrentRect].get(), zoomOf(*this), questionIconSize(), x, y);
}

int MainWindow::inGuide(bool vertical, int position) {
    return SelectionSet::inGuide(guides, vertical, position);
}

void MainWindow::deselectAll() {
    SelectionSet::deselectAll(selRects);
}

bool MainWindow::selectWithinRect(int x, int y, int width, int height) {
    return SelectionSet::selectWithinRect(selRects, x, y, width, height);
}

bool MainWindow::hasSelections() {
    return SelectionSet::hasSelections(selRects);
}

void MainWindow::deleteSelectionRect() {
    const QCursor cursor = MainCanvas()->cursor();
    SelectionSet::Deletion deleted = SelectionSet::deleteSelected(selRects);
    // Nothing deleted keeps the earlier undo record.
    if (!deleted.numbers.empty() && GlobalModule::gUndoMgr)
        GlobalModule::gUndoMgr->setUndo(
            QStringLiteral("deleteRect"),
            UndoManager::NumbersAndTexts{std::move(deleted.numbers), std::move(deleted.characters)});
    if (selRects.empty()) {
        theCurrentRect = -1;
        setBevelButtonColorChip(foregroundBevelButton(), QColor(0, 0, 0));
        setBevelButtonColorChip(backgroundBevelButton(), QColor(255, 255, 255));
        foregroundBevelButton()->setEnabled(false);
        backgroundBevelButton()->setEnabled(false);
    } else {
        theCurrentRect = int(selRects.size()) - 1;
        selRects.back()->selected = true;
    }
    MainCanvas()->update();
    MainCanvas()->setCursor(cursor);
}

void MainWindow::setSelectionColors() {
    if (theCurrentRect < 0 || !theCurrentImage)
        return;
    for (size_t i = 0; i < selRects.size(); ++i)
        measureSelectionColors(int(i));
}

void MainWindow::measureSelectionColors(int index) {
    selectionRectangle& r = *selRects[size_t(index)];
    // An auto-selected letter where it was found keeps going by its own ink, at any zoom and
    // through any filter; moved, resized or turned away from it, it is measured as any other.
    if (r.letterInk && !r.letterInk->appliesTo(r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight,
                                               imageOffsetX, imageOffsetY, lastRotate))
        r.letterInk.reset();
    // Zoomed so far out that no paper pixel stands clear of the ink, the letter is measured as
    // any other for now, and keeps its ink for when it is shown larger again.
    std::optional<ColorDetection::LetterColours> own;
    if (r.letterInk && theCurrentImage)
        own = ColorDetection::letterColours(*theCurrentImage, {zoomOf(*this), imageOffsetX, imageOffsetY},
                                            r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight,
                                            *r.letterInk);
    if (own) {
        r.backgroundColor = own->paper;
        r.foregroundColor = own->ink;
    } else {
        // Background first: the ink measurement reads whether the background is dark.
        r.backgroundColor = getBackgroundColor(index);
        r.foregroundColor =
            getCharacterColor(nullptr, platform::intOf(r.selRectX), platform::intOf(r.selRectY),
                              r.selRectWidth, r.selRectHeight, r.backgroundColor, r.character);
    }
    if (index == theCurrentRect) {
        setBevelButtonColorChip(backgroundBevelButton(), r.backgroundColor);
        setBevelButtonColorChip(foregroundBevelButton(), r.foregroundColor);
    }
}

// The colour measurements read the working picture as the canvas shows it; the measuring
// itself lives with the image code, which knows nothing of the window.
QColor MainWindow::getBackgroundColor(int index) {
    if (!theCurrentImage || index < 0 || index >= int(selRects.size()))
        return QColor(255, 255, 255);
    const selectionRectangle& r = *selRects[index];
    const ColorDetection::Background bg =
        ColorDetection::backgroundColor(*theCurrentImage, {zoomOf(*this), imageOffsetX, imageOffsetY},
                                        r.selRectX, r.selRectY, r.selRectWidth, r.selRectHeight);
    GlobalModule::gBackgroundIsDark = bg.isDark;
    return bg.colour;
}

QColor MainWindow::getCharacterColor(QPainter*, int x, int y, int width, int height, QColor background,
                                     const QString&) {
    if (!theCurrentImage)
        return QColor(0, 0, 0);
    return ColorDetection::characterColor(*theCurrentImage, {zoomOf(*this), imageOffsetX, imageOffsetY}, x, y,
                                          width, height, background, GlobalModule::gBackgroundIsDark);
}
