/*
 * Runs the checks the Identify Font press needs, then starts the match run. identifyFont refuses
 * with a beep while a run is alive or the picture is busy. It alerts when there are no selections,
 * and asks through the character dialog for each selection that lacks a character. It then alerts
 * on the first selection whose ink and background greys are too close. Only when every check
 * passes does it clear the results, turn the button into Cancel and start MatchThread in identify
 * mode, putting the button back if the start fails.
 */
#include "identify/IdentifyChecks.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/MatchThread.h"
#include "identify/ResultsList.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/System.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

namespace IdentifyChecks {

namespace {
// A plain mean of the three channels, not a weighted luminance: pure red (255,0,0) gives 85.
double greyLevel(QColor c) {
    return (c.red() + c.green() + c.blue()) / 3.0;
}

void setProgress(MainWindow& w, const QString& text, int maximum) {
    w.ProgressText()->setText(text);
    w.ProgressBar1()->setMaximum(maximum);
    w.ProgressBar1()->setValue(0);
}
} // namespace

bool colorsTooAlike(QColor ink, QColor background) {
    // Example: ink (100,100,100) on background (120,120,120) differ by 20, which is below 30, so
    // they count as too alike.
    return platform::intOf(std::abs(greyLevel(ink) - greyLevel(background))) < 30;
}

int firstColorProblem(const std::vector<std::shared_ptr<selectionRectangle>>& selections) {
    // Null entries are skipped, so they never count as a colour problem.
    for (size_t i = 0; i < selections.size(); ++i)
        if (selections[i] && colorsTooAlike(selections[i]->foregroundColor, selections[i]->backgroundColor))
            return int(i);
    return -1;
}

bool promptForCharacters(std::vector<std::shared_ptr<selectionRectangle>>& selections,
                         const std::function<void(int)>& ask) {
    for (size_t i = 0; i < selections.size();) {
        if (!selections[i]->character.isEmpty()) {
            ++i;
            continue;
        }
        // The pointer is held before asking, so that after the dialog the code can tell whether
        // slot i still holds the same selection.
        const std::shared_ptr<selectionRectangle> asked = selections[i];
        ask(int(i));
        // The bound is checked first because the dialog's Auto Select may have changed the list,
        // leaving fewer entries than i.
        if (i < selections.size() && selections[i] == asked) {
            if (asked->character.isEmpty())
                return false; // closed without an answer
            ++i;
        } else {
            // Replacement can change what stands anywhere in the list, so the scan restarts to
            // find every selection still lacking a character.
            i = 0; // replaced by Auto Select: look again from the start
        }
    }
    return true;
}

bool identifyFont(MainWindow& w) {
    using namespace GlobalModule;
    // One run at a time: a margins or OCR run, or a cancelled identification still ending. Nor
    // while the picture is being remade: the crops would come from the picture about to go.
    if (MatchThread::isAlive() || w.pictureBusy()) {
        platform::beep();
        return false;
    }
    // A maximum of 0 makes the bar busy. The repaint and processEvents let it show before the
    // blocking alerts and dialogs that follow.
    setProgress(w, QStringLiteral("Evaluating image..."), 0);
    w.repaint();
    QApplication::processEvents();

    bool ok = true;
    if (w.selRects.empty()) {
        // Nothing is evaluated while the alert waits for the user: the bar rests meanwhile (a
        // busy bar animates at every frame for as long as the alert is up).
        setProgress(w, QString(), 100);
        doAlert(alertStop, QStringLiteral("Missing Selection"),
                QStringLiteral(
                    "The font cannot be identified because you must first use the Selection tool to draw "
                    "a selection rectangle around a word or characters in the picture."),
                false, {}, false, {}, true, QStringLiteral("OK"));
        // After the alert, the Selection tool is chosen so the user can draw a rectangle at once.
        w.selectTool(MainWindow::toolButtonSelect);
        w.drawMode = MainWindow::drawModeSelect;
        ok = false;
    } else {
        ok = promptForCharacters(w.selRects, [&w](int i) {
            w.theCurrentRect = i;
            w.showIDwindow(i);
        });
    }
    if (ok) {
        if (const int i = firstColorProblem(w.selRects); i >= 0) {
            const selectionRectangle& r = *w.selRects[size_t(i)];
            // Everything is deselected and the failing selection's colours go on the chips before
            // the alert. Only that selection is selected afterwards, so the user sees which one
            // failed.
            w.deselectAll();
            w.theCurrentRect = i;
            w.setBevelButtonColorChip(w.foregroundBevelButton(), r.foregroundColor);
            w.setBevelButtonColorChip(w.backgroundBevelButton(), r.backgroundColor);
            setProgress(w, QString(), 100);
            doAlert(
                alertStop, QStringLiteral("Color Processing Problem"),
                QStringLiteral("The image could not be processed because a character could not be discerned. "
                               "The font color and the image background colors are too similar.\r\r"
                               "Try selecting the font color by clicking the font color selection tool, or "
                               "use the Brightness/Contrast image controls then try again."),
                false, {}, false, {}, true, QStringLiteral("OK"));
            w.selRects[size_t(i)]->selected = true;
            ok = false;
        }
    }
    // The bar goes back to rest whichever path was taken.
    setProgress(w, QString(), 100);
    w.MainCanvas()->update();
    // A dialog's Auto Select may have started a run that is still alive.
    if (!ok || MatchThread::isAlive())
        return false;
    // The flag is reset and the old rows and cells are emptied before the start, so the run fills
    // an empty list.
    gKillThread = false;
    ResultsList::clearRows(w.Listbox1());
    w.cellPic.clear();
    w.cellName.clear();
    w.IdentifyButton()->setText(QStringLiteral("Cancel"));
    w.IdentifyButton()->setProperty("cancel", true);
    if (MatchThread::start(w, MatchThread::matchModeIdentify))
        return true;
    // The start failed: the button gets back its label and loses the cancel mark.
    w.IdentifyButton()->setText(QStringLiteral("Identify Font"));
    w.IdentifyButton()->setProperty("cancel", false);
    return false;
}

QPoint idWindowPosition(QPoint windowOrigin, double zoom, const selectionRectangle& sel) {
    using platform::intOf;
    // The selection's centre is scaled by zoom and added to the origin, with x moved 22 pixels
    // left. Example: origin (100,50), zoom 2, selection at (10,20) of size 30x40 gives x =
    // 100+2*25-22 = 128 and y = 50+2*40 = 130.
    return {intOf(windowOrigin.x() + zoom * (sel.selRectX + sel.selRectWidth / 2.0) - 22),
            intOf(windowOrigin.y() + zoom * (sel.selRectY + sel.selRectHeight / 2.0))};
}

} // namespace IdentifyChecks
