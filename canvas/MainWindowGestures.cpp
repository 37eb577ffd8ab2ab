#include "app/GlobalModule.h"
#include "canvas/CanvasGestures.h"
#include "canvas/CanvasPainting.h"
#include "canvas/SelectionSet.h"
#include "identify/MatchThread.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PictureJobHold.h"
#include "pixels/PixelBuffers.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/ResourceCursors.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "platform/WorkerWait.h"

#include <QPointer>
#include <QRegion>
#include <QToolButton>
#include <optional>
#include <qcoro/qcorosignal.h>

using platform::intOf;

namespace {
// The ruler bands: canvas columns (rows) below this one.
constexpr int kRulerBand = 10;
// The upper bound of the selection set below which a drawn band still makes a selection.
constexpr int kDrawnSelectionsLimit = 100;

double zoomOf(const MainWindow& w) {
    return w.scaleSlider()->value() / 100.0;
}

bool commandHeld(const MainWindow& w) {
    return w.canvasModifiers & Qt::ControlModifier;
}

bool shiftHeld(const MainWindow& w) {
    return w.canvasModifiers & Qt::ShiftModifier;
}

selectionRectangle* currentSelection(MainWindow& w) {
    if (w.theCurrentRect < 0 || w.theCurrentRect >= int(w.selRects.size()))
        return nullptr;
    return w.selRects[size_t(w.theCurrentRect)].get();
}

void takeOffsets(selectionRectangle& r, int x, int y) {
    r.selRectOffsetX = intOf(x - r.selRectX);
    r.selRectOffsetY = intOf(y - r.selRectY);
}

void recordUndo(const QString& key, UndoManager::State state) {
    if (GlobalModule::gUndoMgr)
        GlobalModule::gUndoMgr->setUndo(key, std::move(state));
}

QCursor resourceCursorOr(int id) {
    return platform::resourceCursor(id).value_or(QCursor());
}

} // namespace

void MainWindow::setCanvasCursor(const QCursor& cursor) {
    MainCanvas()->setCursor(cursor);
    // The hover would otherwise keep believing its own cursor still shows.
    theCurrentCursor = 0;
}

// ---------------------------------------------------------------- press

bool MainWindow::MainCanvas_MouseDown(int x, int y) {
    const double s = zoomOf(*this);
    if (!theCurrentImage || isWorking || (canvasModifiers & Qt::MetaModifier))
        return false;
    // The picture is being remade: no gesture starts on the one about to go. Strokes go on while
    // their pixels are copied for them.
    if (!(drawMode == drawModeEraser && m_eraserCopying) && refusedWhilePictureBusy())
        return false;
    switch (drawMode) {
    case drawModeHand:
        handPress(x, y);
        break;
    case drawModeSelect:
        selectPress(x, y);
        break;
    case drawModeEraser:
        eraserPress(x, y, s);
        break;
    default:
        colourPickPress(x, y, s);
        break;
    }
    return true;
}

void MainWindow::handPress(int x, int y) {
    setCanvasCursor(Qt::ClosedHandCursor);
    imageStartX = x;
    imageStartY = y;
    for (size_t i = 0; i < selRects.size(); ++i)
        takeOffsets(*selRects[i], x, y);
}

void MainWindow::selectPress(int x, int y) {
    // The icon is drawn over the selection's middle: its spot answers before the inside does.
    if (onWarningIcon(x, y)) {
        theRect = nullptr;
        pressOnWarningIcon();
        return;
    }
    const int i = theCurrentRect >= 0 ? inWhichRect(x, y) : -1;
    if (i >= 0) {
        pressInsideSelection(i, x, y);
        return;
    }
    selectionMode = selectionModeBand;
    theRect = nullptr;
    if (const int h = inHandle(x, y); h >= handleTopLeft && h <= handleBottomRight) {
        pressOnCorner(h);
        return;
    }
    if (x < kRulerBand || y < kRulerBand) {
        pressInRulerBand(x, y);
        return;
    }
    const int vertical = inGuide(true, x);
    const int horizontal = vertical == -1 ? inGuide(false, y) : -1;
    if (vertical != -1 || horizontal != -1) {
        if (showGuides) {
            selectionMode = selectionModeGuide;
            theCurrentGuide = vertical != -1 ? vertical : horizontal;
            setCanvasCursor(vertical != -1 ? Qt::SplitHCursor : Qt::SplitVCursor);
        } else {
            selectionMode = selectionModeNone;
        }
        return;
    }
    deselectAll();
    setCanvasCursor(resourceCursorOr(platform::crosshairCursorId));
    auto band = std::make_shared<selectionRectangle>();
    band->selRectStartX = x;
    band->selRectStartY = y;
    band->selRectX = x;
    band->selRectY = y;
    theRect = band;
}

bool MainWindow::onWarningIcon(int x, int y) {
    return warningIconShown() && inHandle(x, y) == handleWarningIcon;
}

bool MainWindow::warningIconShown() {
    const selectionRectangle* c = currentSelection(*this);
    return c && c->colorProblem && GlobalModule::gPREF_showChips && !c->character.isEmpty() &&
           drawMode != drawModeColorPick;
}

void MainWindow::pressOnCorner(int handle) {
    selectionRectangle& c = *selRects[size_t(theCurrentRect)];
    c.selected = true;
    const double right = c.selRectX + c.selRectWidth, bottom = c.selRectY + c.selRectHeight;
    const bool left = handle == handleTopLeft || handle == handleBottomLeft;
    const bool top = handle == handleTopLeft || handle == handleTopRight;
    c.selRectStartX = intOf(left ? right : c.selRectX);
    c.selRectStartY = intOf(top ? bottom : c.selRectY);
    setCanvasCursor(handle == handleTopLeft || handle == handleBottomRight ? Qt::SizeFDiagCursor
                                                                           : Qt::SizeBDiagCursor);
}

void MainWindow::pressOnWarningIcon() {
    selectionRectangle& c = *selRects[size_t(theCurrentRect)];
    c.selected = true;
    selectionMode = selectionModeNone;
    setCanvasCursor(Qt::ArrowCursor);
    GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("Color Processing Problem"),
                          QStringLiteral("The font color and the image background colors could not be "
                                         "accurately detected.\r\rTry setting the font color and the "
                                         "backgound colors using the color selection tools below."),
                          false, {}, false, {}, false, QStringLiteral("OK"));
}

void MainWindow::pressInRulerBand(int x, int y) {
    if (!showGuides) {
        selectionMode = selectionModeNone;
        return;
    }
    // The left band wins in the corner where both meet.
    const bool leftBand = x < kRulerBand;
    if (commandHeld(*this)) {
        for (int i = int(guides.size()) - 1; i >= 0; --i) {
            const Guideline& g = *guides[size_t(i)];
            if (leftBand ? g.vertical : g.isHorizontal())
                guides.erase(guides.begin() + i);
        }
        selectionMode = selectionModeNone;
        MainCanvas()->update();
        return;
    }
    guides.push_back(leftBand ? Guideline::verticalAt(x) : Guideline::horizontalAt(y));
    theCurrentGuide = int(guides.size()) - 1;
    selectionMode = selectionModeGuide;
    setCanvasCursor(leftBand ? Qt::SplitHCursor : Qt::SplitVCursor);
    MainCanvas()->update();
}

void MainWindow::pressInsideSelection(int i, int x, int y) {
    selectionRectangle& r = *selRects[size_t(i)];
    selectionMode = selectionModeMove;
    setCanvasCursor(Qt::SizeAllCursor);
    const bool shift = shiftHeld(*this);
    if (r.selected && shift) {
        r.selected = false;
        for (size_t k = 0; k < selRects.size(); ++k)
            if (selRects[k]->selected)
                takeOffsets(*selRects[k], x, y);
    } else if (r.selected) {
        std::vector<int> record{int(selRects.size()) - 1};
        for (size_t k = 0; k < selRects.size(); ++k) {
            selectionRectangle& other = *selRects[k];
            record.push_back(intOf(other.selRectX));
            record.push_back(intOf(other.selRectY));
            if (other.selected) {
                other.selRectStartX = x;
                other.selRectStartY = y;
                takeOffsets(other, x, y);
            }
        }
        recordMove(QStringLiteral("moveMultipleRects"), std::move(record));
    } else if (shift) {
        theCurrentRect = i;
        r.selected = true;
        for (size_t k = 0; k < selRects.size(); ++k)
            if (selRects[k]->selected)
                takeOffsets(*selRects[k], x, y);
    } else {
        deselectAll();
        theCurrentRect = i;
        r.selected = true;
        recordMove(QStringLiteral("moveRect"), {i, intOf(r.selRectX), intOf(r.selRectY)});
        r.selRectStartX = x;
        r.selRectStartY = y;
        takeOffsets(r, x, y);
        setBevelButtonColorChip(foregroundBevelButton(), r.foregroundColor);
        setBevelButtonColorChip(backgroundBevelButton(), r.backgroundColor);
    }
    MainCanvas()->update();
}

// A move record keeps, beside the numbers, which selections they belong to, so that undoing it
// after a deletion leaves the selections that are gone alone instead of moving others.
void MainWindow::recordMove(const QString& key, std::vector<int> numbers) {
    UndoManager::SelectionPositions record;
    record.numbers = std::move(numbers);
    for (const selectionRectanglePtr& r : selRects)
        record.selections.push_back(r);
    recordUndo(key, std::move(record));
}

void MainWindow::eraserPress(int x, int y, double s) {
    const double half = eraserSize / 2.0;
    const int anchorX = intOf(x - s * imageOffsetX - half), anchorY = intOf(y - s * imageOffsetY - half);
    // A held button erases where it rests even before the pointer moves, so a click on a speck
    // removes it.
    QRect changed = eraseStroke(QPoint(anchorX, anchorY), QPoint(anchorX, anchorY), s);
    if (shiftHeld(*this) && eraserStartX != -1)
        changed |= eraseStroke(QPoint(eraserStartX, eraserStartY), QPoint(anchorX, anchorY), s);
    invalidateCanvasRect(changed);
    if (!shiftHeld(*this)) {
        eraserStartX = -1;
        eraserStartY = -1;
        return;
    }
    eraserStartX = anchorX;
    eraserStartY = anchorY;
}

void MainWindow::colourPickPress(int x, int y, double s) {
    const QPoint at(intOf(x - s * imageOffsetX), intOf(y - s * imageOffsetY));
    // Outside the picture there is no colour to take.
    if (!theCurrentImage->image().rect().contains(at))
        return;
    const QColor p = theCurrentImage->pixel(at.x(), at.y());
    const bool inkDown = foregroundBevelButton()->isChecked();
    const bool backgroundDown = backgroundBevelButton()->isChecked();
    if (theCurrentRect >= 0) {
        for (size_t i = 0; i < selRects.size(); ++i) {
            selectionRectangle& r = *selRects[i];
            if (!r.selected)
                continue;
            if (inkDown) {
                r.colorsLocked = true;
                r.foregroundColor = p;
            } else if (backgroundDown) {
                r.colorsLocked = true;
                r.backgroundColor = p;
            }
        }
    }
    if (inkDown)
        setBevelButtonColorChip(foregroundBevelButton(), p);
    else if (backgroundDown)
        setBevelButtonColorChip(backgroundBevelButton(), p);
    if (theCurrentRect >= 0)
        MainCanvas()->update();
}

// ---------------------------------------------------------------- eraser

namespace {

// The base-picture part of a stroke of the working picture; none at a zoom of 0, where the
// working picture no longer matches the slider and no base pixel is known.
std::optional<EraserMark> baseMarkOf(MainWindow& w, QPoint from, QPoint to, double s) {
    if (!(s > 0) || !w.theOriginalImage)
        return std::nullopt;
    const int e = w.eraserSize;
    // The angle the working picture was made with (a typed angle may hold a fraction).
    const double angle = w.lastRotate;
    if (angle == 0 && w.theCurrentImage->width() ==
                          PictureTransforms::zoomed(w.theOriginalImage->width(), w.scaleSlider()->value())) {
        // Unturned: the base pixel is the working pixel divided by the zoom.
        return EraserMark{QPoint(intOf(from.x() / s), intOf(from.y() / s)),
                          QPoint(intOf(to.x() / s), intOf(to.y() / s)),
                          intOf(e / s),
                          {},
                          w.imageBackgroundColor};
    }
    const QTransform toWorking = CanvasGestures::baseToWorking(w.theOriginalImage->image().size(),
                                                               w.theCurrentImage->image().size(), angle);
    return EraserMark{
        {}, {}, 0, CanvasGestures::sweptSquareInBase(toWorking, from, to, e), w.imageBackgroundColor};
}

bool sameMark(const EraserMark& a, const EraserMark& b) {
    return a.area.isEmpty() && b.area.isEmpty() && a.from == b.from && a.to == b.to && a.side == b.side;
}

} // namespace

// The stroke of the eraser's square from one top-left corner to another, in working-picture
// pixels, painted into the working picture and into the matching pixels of the base picture.
QRect MainWindow::eraseStroke(QPoint from, QPoint to, double s) {
    const int e = eraserSize;
    const EraserMark onWorking{from, to, e, {}, imageBackgroundColor};
    const std::optional<EraserMark> onBase = baseMarkOf(*this, from, to, s);
    // A base showing the very same pixels takes the very same square: one stroke serves both.
    const bool alike =
        onBase && sameMark(*onBase, onWorking) && theCurrentImage->sharesPixelsWith(*theOriginalImage);
    m_eraserStrokes.erase(theCurrentImage, onWorking, alike ? theOriginalImage : nullptr);
    if (onBase && !alike)
        m_eraserStrokes.erase(theOriginalImage, *onBase);
    // The squares at both ends and all between, a pixel to spare.
    const QRect stroke = (QRect(from, QSize(e, e)) | QRect(to, QSize(e, e))).adjusted(-1, -1, 1, 1);
    // The painted copy keeps what the stroke did not touch; a waiting stroke shows over it.
    if (!m_eraserStrokes.waitingFor(*theCurrentImage))
        m_paintedPicture.changed(*theCurrentImage, stroke);
    if (m_eraserStrokes.waiting() && !m_eraserCopying)
        copyForEraser();
    return stroke.translated(intOf(s * imageOffsetX), intOf(s * imageOffsetY));
}

QCoro::Task<> MainWindow::copyForEraser() {
    QPointer<MainWindow> self(this);
    // Nothing else may read or replace the pictures meanwhile; further strokes wait too.
    const PictureJobHold hold;
    m_eraserCopying = true;
    while (m_eraserStrokes.waiting()) {
        QFutureWatcher<std::vector<QImage>> watcher;
        watcher.setFuture(platform::runOnWorkerPool([pixels = m_eraserStrokes.pixelsToCopy()] {
            platform::passWorkerGate();
            std::vector<QImage> copies;
            for (const QImage& shared : pixels)
                copies.push_back(platform::recycledCopy(shared));
            return copies;
        }));
        auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
        co_await finished;
        // Taken, not copied: a share left in the future would make the next stroke copy again.
        std::vector<QImage> copies = watcher.future().takeResult();
        if (!self)
            co_return;
        // No room for a copy: its strokes are lost, and the user hears it.
        if (!m_eraserStrokes.land(std::move(copies)))
            platform::beep();
        MainCanvas()->update();
    }
    m_eraserCopying = false;
}

// ---------------------------------------------------------------- drag

void MainWindow::MainCanvas_MouseDrag(int x, int y) {
    const double s = zoomOf(*this);
    if (!theCurrentImage || isWorking)
        return;
    // Only what the step changes is painted again; a pan or a guide changes the whole view.
    const std::optional<QRegion> before = dragArea(x, y);
    switch (drawMode) {
    case drawModeHand:
        panDrag(x, y, s);
        break;
    case drawModeSelect:
        selectDrag(x, y, s);
        break;
    case drawModeEraser: {
        const double half = eraserSize / 2.0;
        const QPoint corner(intOf(x - s * imageOffsetX - half), intOf(y - s * imageOffsetY - half));
        eraseStroke(corner, corner, s);
        break;
    }
    default:
        break;
    }
    const std::optional<QRegion> after = dragArea(x, y);
    if (before && after)
        MainCanvas()->update((*before | *after) & MainCanvas()->rect());
    else
        MainCanvas()->update();
}

// The canvas area a drag step may change; none when it may change all of it.
std::optional<QRegion> MainWindow::dragArea(int x, int y) {
    if (drawMode == drawModeEraser) {
        // The square under the pointer, a pixel to spare for the rounding of its corner.
        const int e = eraserSize;
        return QRegion(x - e / 2 - 2, y - e / 2 - 2, e + 4, e + 4);
    }
    if (drawMode != drawModeSelect || selectionMode == selectionModeGuide)
        return std::nullopt;
    if (selectionMode == selectionModeNone)
        return QRegion();
    if (selectionMode == selectionModeBand) {
        if (theRect)
            return QRegion(CanvasPainting::bandPaintRect(*theRect));
        const selectionRectangle* c = currentSelection(*this);
        return c ? QRegion(selectionCanvasRect(*c)) : QRegion();
    }
    QRegion area;
    for (const selectionRectanglePtr& r : selRects)
        if (r->selected)
            area |= selectionCanvasRect(*r);
    return area;
}

void MainWindow::panDrag(int x, int y, double s) {
    int offsetX = x + imageOffsetLastX - imageStartX;
    int offsetY = y + imageOffsetLastY - imageStartY;
    if (snapGrid) {
        offsetX = intOf(CanvasGestures::snapped(offsetX, s));
        offsetY = intOf(CanvasGestures::snapped(offsetY, s));
    }
    // Every selection travels exactly as far as the picture, so each stays on its character,
    // snapped or not.
    const int dx = offsetX - imageOffsetX, dy = offsetY - imageOffsetY;
    imageOffsetX = offsetX;
    imageOffsetY = offsetY;
    for (size_t i = 0; i < selRects.size(); ++i) {
        selRects[i]->selRectX += dx;
        selRects[i]->selRectY += dy;
    }
}

void MainWindow::selectDrag(int x, int y, double s) {
    switch (selectionMode) {
    case selectionModeBand:
        if (theRect) {
            CanvasGestures::stretchBand(*theRect, x, y);
        } else if (selectionRectangle* c = currentSelection(*this); c && s > 0) {
            CanvasGestures::resizeAgainstAnchor(*c, x / s, y / s);
        }
        break;
    case selectionModeGuide:
        guideDrag(x, y);
        break;
    case selectionModeNone:
        break;
    default:
        for (size_t i = 0; i < selRects.size(); ++i) {
            selectionRectangle& r = *selRects[i];
            if (!r.selected)
                continue;
            r.selRectX = x - r.selRectOffsetX;
            r.selRectY = y - r.selRectOffsetY;
            if (snapGrid) {
                r.selRectX = CanvasGestures::snapped(r.selRectX, s);
                r.selRectY = CanvasGestures::snapped(r.selRectY, s);
            }
        }
        break;
    }
}

void MainWindow::guideDrag(int x, int y) {
    if (!showGuides || theCurrentGuide < 0 || theCurrentGuide >= int(guides.size()))
        return;
    // Dragged off the left or top edge, the guide goes back into the rulers.
    if (x < 0 || y < 0) {
        guides.erase(guides.begin() + theCurrentGuide);
        theCurrentGuide = -1;
        return;
    }
    Guideline& g = *guides[size_t(theCurrentGuide)];
    if (g.vertical)
        g.x = x;
    else
        g.y = y;
}

// ---------------------------------------------------------------- release

void MainWindow::MainCanvas_MouseUp(int x, int y) {
    const double s = zoomOf(*this);
    if (!theCurrentImage || isWorking) {
        setCanvasCursor(Qt::ArrowCursor);
    } else if (drawMode == drawModeHand) {
        handRelease();
    } else if (drawMode == drawModeSelect) {
        commitBand(s);
        finishCurrentSelection(x, y, s);
    } else if (drawMode != drawModeEraser) {
        endColourPick();
    }
    const bool e = hasSelections();
    foregroundBevelButton()->setEnabled(e);
    backgroundBevelButton()->setEnabled(e);
}

void MainWindow::handRelease() {
    setCanvasCursor(Qt::OpenHandCursor);
    // A click that moved nothing keeps the earlier undo record.
    if (imageOffsetX != imageOffsetLastX || imageOffsetY != imageOffsetLastY)
        recordUndo(QStringLiteral("moveImage"), std::vector<int>{imageOffsetLastX, imageOffsetLastY});
    imageOffsetLastX = imageOffsetX;
    imageOffsetLastY = imageOffsetY;
    if (const selectionRectangle* c = currentSelection(*this)) {
        setBevelButtonColorChip(backgroundBevelButton(), c->backgroundColor);
        setBevelButtonColorChip(foregroundBevelButton(), c->foregroundColor);
    }
}

void MainWindow::commitBand(double s) {
    if (!theRect)
        return;
    // The band is copied by a run that starts from it, so a later press may drop it freely.
    const selectionRectangle band = *theRect;
    const bool drawn = band.selRectWidth > 0 && band.selRectHeight > 0 && s > 0;
    const int left = drawn ? intOf(band.selRectX / s) : 0, top = drawn ? intOf(band.selRectY / s) : 0;
    const int width = drawn ? intOf(band.selRectWidth / s) : 0;
    const int height = drawn ? intOf(band.selRectHeight / s) : 0;
    if (GlobalModule::gPREF_doAutoGuess) {
        // A run refused because another works drops the band, which nobody would clear.
        if (!drawn || selectWithinRect(left, top, width, height) ||
            !MatchThread::start(*this, MatchThread::matchModeAutoSelect))
            theRect = nullptr;
        return;
    }
    // A band too small to cover one unscaled unit makes no selection.
    if (drawn && width > 0 && height > 0 && !selectWithinRect(left, top, width, height) &&
        int(selRects.size()) - 1 < kDrawnSelectionsLimit) {
        auto r = std::make_shared<selectionRectangle>();
        r->selRectX = band.selRectX / s;
        r->selRectY = band.selRectY / s;
        r->selRectWidth = width;
        r->selRectHeight = height;
        r->selRectStartX = intOf(band.selRectStartX / s);
        r->selRectStartY = intOf(band.selRectStartY / s);
        r->leftMargin = r->topMargin = r->rightMargin = r->bottomMargin = 6;
        r->selected = true;
        selRects.push_back(r);
        theCurrentRect = int(selRects.size()) - 1;
    }
    theRect = nullptr;
    MainCanvas()->update();
}

void MainWindow::finishCurrentSelection(int x, int y, double s) {
    selectionRectangle* c = currentSelection(*this);
    if (!c)
        return;
    if (c->selRectWidth == 0 || c->selRectHeight == 0) {
        deleteCollapsedSelection();
        return;
    }
    if (inRect(x, y, intOf(s * c->selRectX + 6), intOf(s * c->selRectY - 11), 10, 10) &&
        !c->character.isEmpty() && GlobalModule::gPREF_showChips) {
        platform::beep();
        return;
    }
    setCanvasCursor(Qt::SizeAllCursor);
    if (!c->colorsLocked) {
        measureSelectionColors(theCurrentRect);
        MainCanvas()->update();
    }
    if (GlobalModule::gPREF_doAutoGuess)
        return;
    MatchThread::start(*this, MatchThread::matchModeAutoMargins);
    if (const selectionRectangle* now = currentSelection(*this); now && now->character.isEmpty())
        showIDwindow(theCurrentRect);
}

// A selection collapsed by its corner goes alone: the others that were selected with it stay.
void MainWindow::deleteCollapsedSelection() {
    const selectionRectanglePtr collapsed = selRects[size_t(theCurrentRect)];
    std::vector<selectionRectanglePtr> others;
    for (const selectionRectanglePtr& r : selRects)
        if (r != collapsed && r->selected)
            others.push_back(r);
    deselectAll();
    collapsed->selected = true;
    deleteSelectionRect();
    for (const selectionRectanglePtr& r : others)
        r->selected = true;
}

void MainWindow::endColourPick() {
    // The colour-problem marks are kept off while a pick lasts: its end shows them.
    MainCanvas()->update();
    if (foregroundBevelButton()->isChecked())
        foregroundBevelButton()->setChecked(false);
    else if (backgroundBevelButton()->isChecked())
        backgroundBevelButton()->setChecked(false);
    drawMode = lastMode;
    switch (drawMode) {
    case drawModeHand:
        selectTool(toolButtonHand);
        setCanvasCursor(Qt::OpenHandCursor);
        break;
    case drawModeEraser:
        selectTool(toolButtonEraser);
        setCanvasCursor(resourceCursorOr(platform::eraserCursorId));
        break;
    default:
        selectTool(toolButtonSelect);
        setCanvasCursor(resourceCursorOr(platform::crosshairCursorId));
        break;
    }
}

// ---------------------------------------------------------------- hover

void MainWindow::MainCanvas_MouseEnter() {
    if (!theCurrentImage || isWorking) {
        setCanvasCursor(Qt::ArrowCursor);
        return;
    }
    switch (drawMode) {
    case drawModeHand:
        setCanvasCursor(Qt::OpenHandCursor);
        break;
    case drawModeSelect:
        setCanvasCursor(resourceCursorOr(platform::crosshairCursorId));
        break;
    case drawModeEraser:
        setCanvasCursor(resourceCursorOr(platform::eraserCursorId));
        break;
    default:
        setCanvasCursor(resourceCursorOr(platform::colorPickCursorId));
        break;
    }
}

QCursor MainWindow::cursorOfCode(int code) {
    switch (code) {
    case cursorCodeMove:
        return Qt::SizeAllCursor;
    case cursorCodeResizeNWSE:
        return Qt::SizeFDiagCursor;
    case cursorCodeResizeNESW:
        return Qt::SizeBDiagCursor;
    case cursorCodeSplitEW:
        return Qt::SplitHCursor;
    case cursorCodeSplitNS:
        return Qt::SplitVCursor;
    case cursorCodeCrosshair:
        return resourceCursorOr(platform::crosshairCursorId);
    case cursorCodeEraser:
        return resourceCursorOr(platform::eraserCursorId);
    default:
        return Qt::ArrowCursor;
    }
}

void MainWindow::showCursorCode(int code) {
    if (theCurrentCursor == code)
        return;
    theCurrentCursor = code;
    MainCanvas()->setCursor(cursorOfCode(code));
}

void MainWindow::MainCanvas_MouseMove(int x, int y) {
    if (!theCurrentImage || isWorking) {
        showCursorCode(cursorCodeArrow);
        return;
    }
    if (drawMode == drawModeEraser) {
        showCursorCode(cursorCodeEraser);
        return;
    }
    if (drawMode != drawModeSelect)
        return;
    const double s = zoomOf(*this);
    if (onWarningIcon(x, y)) {
        showCursorCode(cursorCodeArrow);
        return;
    }
    if (const selectionRectangle* c = currentSelection(*this)) {
        if (inRect(x, y, intOf(s * c->selRectX), intOf(s * c->selRectY), intOf(s * c->selRectWidth),
                   intOf(s * c->selRectHeight))) {
            showCursorCode(cursorCodeMove);
            return;
        }
        switch (inHandle(x, y)) {
        case handleTopLeft:
        case handleBottomRight:
            showCursorCode(cursorCodeResizeNWSE);
            return;
        case handleBottomLeft:
        case handleTopRight:
            showCursorCode(cursorCodeResizeNESW);
            return;
        case handleWarningIcon:
            break;
        default:
            if (inWhichRect(x, y) != -1) {
                showCursorCode(cursorCodeArrow);
                return;
            }
            break;
        }
    }
    // Guides hidden: free canvas, the bands and hidden guides start a band, so they show the crosshair.
    if (!showGuides) {
        showCursorCode(cursorCodeCrosshair);
        return;
    }
    const bool command = commandHeld(*this);
    if (inGuide(true, x) != -1 || x < kRulerBand)
        showCursorCode(command ? cursorCodeArrow : cursorCodeSplitEW);
    else if (inGuide(false, y) != -1 || y < kRulerBand)
        showCursorCode(command ? cursorCodeArrow : cursorCodeSplitNS);
    else
        showCursorCode(cursorCodeCrosshair);
}
