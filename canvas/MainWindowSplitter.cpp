/*
 * Lets the user drag the boundary above the results list to resize the window's panes. An event
 * filter on the content area passes mouse events to three handlers: hover sets the split cursor
 * inside the band, a left press inside the band starts a drag, and each drag step lays the
 * controls out again with ResultsSplitter. The press stores the pointer's offset from the list top
 * in dragOffset, and the drag steps read it back.
 */
#include "canvas/ResultsSplitter.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/Slider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {
void setTop(QWidget* w, int top) {
    w->move(w->x(), top);
}

// The window's own mouse events: those over no control reach the content area.
class ContentMouse : public QObject {
  public:
    // The window is the filter's parent, so Qt deletes the filter along with the window.
    explicit ContentMouse(MainWindow* w) : QObject(w), m_window(w) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            // A press is consumed only when it is a left press inside the band; the flag keeps
            // later moves from dragging after a press that started outside it.
            m_dragging = e->button() == Qt::LeftButton && m_window->Event_MouseDown(p.x(), p.y());
            return m_dragging;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            if (e->buttons() & Qt::LeftButton) {
                if (m_dragging)
                    m_window->Event_MouseDrag(p.x(), p.y());
            } else {
                m_window->Event_MouseMove(p.x(), p.y());
            }
            // Moves are never consumed, so other handling of the content area still sees them.
            return false;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return false;
        default:
            return false;
        }
    }

  private:
    MainWindow* m_window;
    bool m_dragging = false;
};
} // namespace

void MainWindow::watchContentMouse() {
    // Mouse tracking sends moves with no button held, which the hover cursor needs.
    m_content->setMouseTracking(true);
    m_content->installEventFilter(new ContentMouse(this));
}

// The controls keep a pointer of their own, so the band's cursor, set on the bare window
// around them, never shows over them.
void MainWindow::pinControlCursors() {
    // Controls that set no cursor of their own get an arrow, but the two canvases are left as they
    // are.
    for (QWidget* area : {m_content, static_cast<QWidget*>(ToolCanvas())})
        for (QWidget* control : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control != ToolCanvas() && control != MainCanvas() &&
                !control->testAttribute(Qt::WA_SetCursor))
                control->setCursor(Qt::ArrowCursor);
}

void MainWindow::Event_MouseMove(int, int y) {
    if (!ResultsSplitter::inHoverBand(y, Listbox1()->y())) {
        m_content->unsetCursor();
        ToolCanvas()->unsetCursor();
        return;
    }
    pinControlCursors();
    m_content->setCursor(Qt::SplitVCursor);
    ToolCanvas()->setCursor(Qt::SplitVCursor);
}

bool MainWindow::Event_MouseDown(int, int y) {
    const int top = Listbox1()->y();
    if (!ResultsSplitter::inPressBand(y, top))
        return false;
    // The offset keeps the list from jumping to the pointer: with the top at 400 and a press at
    // 403 it is -3, so a drag to 453 puts the top at 450.
    dragOffset = top - y;
    return true;
}

void MainWindow::Event_MouseDrag(int, int y) {
    const int newTop = y + dragOffset;
    // A refused step leaves every control where it was.
    if (!ResultsSplitter::stepAllowed(newTop, MainCanvas()->y(), Listbox1()->y(), Listbox1()->height()))
        return;
    const ResultsSplitter::Layout l = ResultsSplitter::layoutFor(newTop, m_content->height());
    Listbox1()->setGeometry(Listbox1()->x(), l.listTop, Listbox1()->width(), l.listHeight);
    for (QWidget* button :
         {static_cast<QWidget*>(HandToolCanvas()), static_cast<QWidget*>(SelectToolCanvas()),
          static_cast<QWidget*>(EraserToolCanvas())})
        setTop(button, l.toolButtonsTop);
    setTop(StaticText1(), l.labelsTop);
    setTop(StaticText2(), l.labelsTop);
    setTop(scaleSlider(), l.slidersTop);
    setTop(RotateSlider(), l.slidersTop);
    setTop(foregroundBevelButton(), l.chipsTop);
    setTop(backgroundBevelButton(), l.chipsTop);
    MainCanvas()->resize(MainCanvas()->width(), l.canvasHeight);
    setTop(IdentifyButton(), l.identifyTop);
    // The strip carries the Auto Select box and the progress controls with it.
    setTop(ToolCanvas(), l.stripTop);
    // The progress text moves with the strip, so its top is given relative to the strip.
    setTop(ProgressText(), l.identifyTop - l.stripTop);
    m_content->update();
}
