/*
 * Builds and runs the program's main window: buildWindow lays out the content area, creates and
 * wires every control, adds the menu handlers, then sets the starting state in Event_Open. Every
 * control is positioned by place() in the content area's design coordinates and registered with an
 * EdgeLocks object, so it keeps its distance to the locked edges as the window resizes. Canvas,
 * slider, chip and socket events are forwarded through lambdas to the window's named handler
 * methods, converting positions to the coordinates each handler expects. Closing asks for
 * confirmation while work is under way; while a match run is alive or deletions are pending, it
 * hides the windows and quits only when the run goes idle or a timeout expires. The window's
 * position is saved and restored by its content area, not by its frame.
 */
#include "mainwindow/MainWindow.h"

#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "canvas/CarbonEvents.h"
#include "identify/MatchThread.h"
#include "image/UndoManager.h"
#include "platform/Canvas.h"
#include "platform/EdgeLocks.h"
#include "platform/HeldKeys.h"
#include "platform/MenuItem.h"
#include "platform/ProgressBar.h"
#include "platform/Slider.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <utility>

using platform::EdgeLocks;

MainWindow::MainWindow() = default;
// Unregisters the menu handlers that were registered under this window, before the window is
// destroyed.
MainWindow::~MainWindow() {
    platform::removeMenuHandlers(this);
}

// The order matters: CreateControls needs m_content and m_locks, which Layout creates; the menu
// handlers come after the controls exist; and Event_Open sets the starting state last.
void MainWindow::buildWindow() {
    // A key held down presses every button once, this window's and every dialog's.
    platform::pressHeldKeysOnce();
    Layout();
    CreateControls();
    AddMenuHandlers();
    Event_Open();
}

// The EdgeLocks object is given the design size, and every place() coordinate below is measured
// against that size. The window is made taller by the menu bar's height so that the content area
// starts at exactly the design size. The window is centred on the primary screen's available area;
// without a primary screen it stays where Qt put it.
void MainWindow::Layout() {
    platform::installMenuBar(MenuBar1::instance(), menuBar());
    setWindowTitle(QStringLiteral("Glyphscout"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_content);
    m_content->setMinimumSize(641, 500);
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(kDesignWidth, kDesignHeight);
    m_locks = new EdgeLocks(m_content, QSize(kDesignWidth, kDesignHeight));
    resize(kDesignWidth, kDesignHeight + menuBar()->sizeHint().height());
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Takes a control's rectangle in content coordinates and converts it into the parent's
// coordinates. For example, the Auto Select box at (143, 330) on the tool strip at (-1, 300) lands
// at (144, 30) within the strip. The parent must already be positioned, so the strip is always
// placed before its children.
template <class W>
W* MainWindow::place(W* control, QWidget* parent, int left, int top, int width, int height, int locks) {
    control->setParent(parent);
    // Coordinates are the window's; controls on the tool strip are placed relative to it.
    const QPoint origin = parent == m_content ? QPoint() : parent->pos();
    control->setGeometry(left - origin.x(), top - origin.y(), width, height);
    if (parent == m_content) {
        m_locks->lock(control, locks);
    } else {
        // The strip keeps its own locks for what lies on it.
        if (!m_stripLocks)
            m_stripLocks = new EdgeLocks(parent, parent->size());
        m_stripLocks->lock(control, locks);
    }
    return control;
}

void MainWindow::CreateControls() {
    _CreateControls0();
}

namespace {
// The version and server lists are a line of text each; far more is not one of them.
constexpr qint64 kListReplyLimit = 64 * 1024;

// Returns 85% of the application font's size, for example a 13 pt font becomes 11.05 pt.
QFont smallSystemFont() {
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}
// Vertical centring is always added to the alignment passed in. Only the Active and Inactive
// colour groups are changed, so the Disabled group keeps the style's colour.
QLabel* makeLabel(const QString& text, Qt::Alignment align) {
    auto* l = new QLabel(text);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFont(smallSystemFont());
    l->setAutoFillBackground(true);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    // Black while enabled; a disabled label keeps the style's dimmed text.
    QPalette p = l->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}
// With no focus policy, a click on the button never takes keyboard focus away from the main
// canvas.
platform::Canvas* makeToolButton(const QString& tip, platform::PicturePtr picture) {
    auto* c = new platform::Canvas;
    c->setBackdrop(std::move(picture));
    c->setToolTip(tip);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}
// Chips start disabled; the code that enables them is elsewhere.
QToolButton* makeChip(const QString& tip) {
    auto* b = new QToolButton;
    b->setCheckable(true);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setEnabled(false);
    return b;
}
} // namespace

// Creation order matters. The tool strip must exist and be placed before the controls placed on
// it, and the tool strip is lowered at the end, after everything that overlaps it has been
// created.
void MainWindow::_CreateControls0() {
    constexpr int L = EdgeLocks::Left, T = EdgeLocks::Top, R = EdgeLocks::Right, B = EdgeLocks::Bottom;

    // Calls KeystrokeTimer_Action, which clears keyStroke, one second after the timer was last
    // started.
    m_KeystrokeTimer = new QTimer(this);
    m_KeystrokeTimer->setObjectName(QStringLiteral("KeystrokeTimer"));
    m_KeystrokeTimer->setInterval(1000);
    m_KeystrokeTimer->setSingleShot(true);
    connect(m_KeystrokeTimer, &QTimer::timeout, this, &MainWindow::KeystrokeTimer_Action);

    m_HTTPSocket1 = new platform::HTTPSocket(this);
    m_HTTPSocket1->setObjectName(QStringLiteral("HTTPSocket1"));
    m_HTTPSocket1->maxReplyBytes = kListReplyLimit; // the version list
    m_HTTPSocket1->pageReceived = [this](auto* s, const QString& url, int status, const auto& h,
                                         const QByteArray& c) {
        HTTPSocket1_PageReceived(s, url, status, h, c);
    };
    m_HTTPSocket1->error = [this](auto* s, int code) { HTTPSocket1_Error(s, code); };

    // At x = -1 with width 649, the strip overhangs the 647-pixel design width by one pixel on
    // each side. It is locked left, right and bottom, so it stretches horizontally and stays at
    // the bottom. Its mouse positions are shifted by the strip's position, because the splitter
    // handlers work in content coordinates.
    m_ToolCanvas = place(new platform::Canvas, m_content, -1, 300, 649, 75, L | R | B);
    m_ToolCanvas->setObjectName(QStringLiteral("ToolCanvas"));
    m_ToolCanvas->setFocusPolicy(Qt::NoFocus);
    m_ToolCanvas->onPaint = [this](QPainter& g) { ToolCanvas_Paint(g); };
    // The splitter band above the results list lies over the strip.
    auto inContent = [this](QPoint p) { return p + m_ToolCanvas->pos(); };
    m_ToolCanvas->onMouseMove = [this, inContent](QPoint p) {
        Event_MouseMove(inContent(p).x(), inContent(p).y());
    };
    m_ToolCanvas->onMouseDown = [this, inContent](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers) {
        return Event_MouseDown(inContent(p).x(), inContent(p).y());
    };
    m_ToolCanvas->onMouseDrag = [this, inContent](QPoint p) {
        Event_MouseDrag(inContent(p).x(), inContent(p).y());
    };
    watchContentMouse();

    m_autoSelectBtn =
        place(new QCheckBox(QStringLiteral("Auto Select")), m_ToolCanvas, 143, 330, 83, 20, L | B);
    m_autoSelectBtn->setObjectName(QStringLiteral("autoSelectBtn"));
    m_autoSelectBtn->setToolTip(
        QStringLiteral("Automatic character selection when using the selection tool"));
    m_autoSelectBtn->setFont(smallSystemFont());
    m_autoSelectBtn->setEnabled(false);
    autoSelectBtn_Open();
    connect(m_autoSelectBtn, &QCheckBox::toggled, this, [this] { autoSelectBtn_Action(); });

    // Locked left, right and bottom, so this label widens with the window.
    m_ProgressText = place(makeLabel({}, Qt::AlignRight), m_ToolCanvas, 238, 330, 134, 20, L | R | B);
    m_ProgressText->setObjectName(QStringLiteral("ProgressText"));

    // Placed on the strip first; SelectToolCanvas_Open then moves it onto the content area.
    m_SelectToolCanvas = place(makeToolButton(QStringLiteral("Selection Tool"), Resources::selectdisabled()),
                               m_ToolCanvas, 60, 329, 37, 22, L | B);
    m_SelectToolCanvas->setObjectName(QStringLiteral("SelectToolCanvas"));
    SelectToolCanvas_Open();

    m_EraserToolCanvas = place(makeToolButton(QStringLiteral("Eraser Tool"), Resources::eraserdisabled()),
                               m_ToolCanvas, 97, 329, 37, 22, L | B);
    m_EraserToolCanvas->setObjectName(QStringLiteral("EraserToolCanvas"));
    EraserToolCanvas_Open();

    m_ProgressBar1 = place(new platform::ProgressBar, m_ToolCanvas, 378, 333, 112, 16, R | B);
    m_ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_ProgressBar1->setRange(0, 100);
    m_ProgressBar1->setValue(0);
    m_ProgressBar1->setTextVisible(false);

    // Column 2 is hidden. Column 0 takes the spare width, and column 1 starts 150 pixels wide but
    // can be resized by the user.
    m_Listbox1 = place(new QTreeWidget, m_content, -1, 374, 649, 193, L | R | B);
    m_Listbox1->setObjectName(QStringLiteral("Listbox1"));
    m_Listbox1->setColumnCount(3);
    m_Listbox1->setRootIsDecorated(false);
    m_Listbox1->setSortingEnabled(false);
    m_Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Listbox1->setDragEnabled(false);
    m_Listbox1->setFont(smallSystemFont());
    m_Listbox1->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_Listbox1->header()->setStretchLastSection(false);
    m_Listbox1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_Listbox1->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_Listbox1->setColumnWidth(1, 150);
    m_Listbox1->setColumnHidden(2, true);
    m_Listbox1->setEnabled(false);
    Listbox1_Open();

    m_backgroundBevelButton =
        place(makeChip(QStringLiteral("Set Background Color")), m_content, 599, 275, 32, 22, R | B);
    m_backgroundBevelButton->setObjectName(QStringLiteral("backgroundBevelButton"));
    backgroundBevelButton_Open();

    m_foregroundBevelButton =
        place(makeChip(QStringLiteral("Set Font Color")), m_content, 563, 275, 32, 22, R | B);
    m_foregroundBevelButton->setObjectName(QStringLiteral("foregroundBevelButton"));
    foregroundBevelButton_Open();

    // The knob starts at 180, the same value that rotateSliderLastValue starts with.
    m_RotateSlider = place(new platform::Slider, m_content, 171, 281, 75, 16, L | B);
    m_RotateSlider->setObjectName(QStringLiteral("RotateSlider"));
    m_RotateSlider->setToolTip(QStringLiteral("Rotate image angle"));
    m_RotateSlider->setRange(0, 360);
    m_RotateSlider->setValue(180);
    m_RotateSlider->setSingleStep(1);
    m_RotateSlider->setPageStep(1);
    m_RotateSlider->setTracking(true);
    m_RotateSlider->setEnabled(false);
    RotateSlider_Open();
    connect(m_RotateSlider, &QSlider::valueChanged, this, [this] { RotateSlider_ValueChanged(); });

    m_StaticText1 =
        place(makeLabel(QStringLiteral("Rotate:"), Qt::AlignRight), m_content, 131, 276, 38, 20, L | B);
    m_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    m_StaticText1->setEnabled(false);

    // scaleSlider_Open copies this starting value of 100 into scaleSliderLastValue.
    m_scaleSlider = place(new platform::Slider, m_content, 42, 281, 75, 16, L | B);
    m_scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    m_scaleSlider->setToolTip(QStringLiteral("Scale image size"));
    // A zoom of 0 would make no picture: the knob stops at the smallest zoom that makes one.
    m_scaleSlider->setRange(1, 200);
    m_scaleSlider->setValue(100);
    m_scaleSlider->setSingleStep(1);
    m_scaleSlider->setPageStep(1);
    m_scaleSlider->setTracking(true);
    m_scaleSlider->setEnabled(false);
    scaleSlider_Open();
    connect(m_scaleSlider, &QSlider::valueChanged, this, [this] { scaleSlider_ValueChanged(); });

    m_StaticText2 =
        place(makeLabel(QStringLiteral("Scale:"), Qt::AlignRight), m_content, 8, 276, 33, 20, L | B);
    m_StaticText2->setObjectName(QStringLiteral("StaticText2"));
    m_StaticText2->setEnabled(false);

    // This is the only control locked to all four edges, so it absorbs all of the window's
    // resizing in both directions.
    m_MainCanvas = place(new platform::Canvas, m_content, -1, -1, 649, 273, L | T | R | B);
    m_MainCanvas->setObjectName(QStringLiteral("MainCanvas"));
    m_MainCanvas->setFocusPolicy(Qt::StrongFocus);
    m_MainCanvas->onPaint = [this](QPainter& g) { MainCanvas_Paint(g); };
    // canvasModifiers is set before the handler runs, so the handler reads the modifiers of this
    // press.
    m_MainCanvas->onMouseDown = [this](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers modifiers) {
        canvasModifiers = modifiers;
        return MainCanvas_MouseDown(p.x(), p.y());
    };
    m_MainCanvas->onMouseDrag = [this](QPoint p) { MainCanvas_MouseDrag(p.x(), p.y()); };
    m_MainCanvas->onMouseUp = [this](QPoint p) { MainCanvas_MouseUp(p.x(), p.y()); };
    // Move callbacks receive no modifiers, so they are read from the canvas's most recent event
    // instead.
    m_MainCanvas->onMouseMove = [this](QPoint p) {
        canvasModifiers = m_MainCanvas->lastModifiers();
        MainCanvas_MouseMove(p.x(), p.y());
    };
    m_MainCanvas->onMouseEnter = [this] { MainCanvas_MouseEnter(); };
    MainCanvas_Open();

    m_HandToolCanvas = place(makeToolButton(QStringLiteral("Hand Tool"), Resources::handdisabled()),
                             m_content, 23, 329, 37, 22, L | B);
    m_HandToolCanvas->setObjectName(QStringLiteral("HandToolCanvas"));
    HandToolCanvas_Open();

    m_HTTPSocket2 = new platform::HTTPSocket(this);
    m_HTTPSocket2->setObjectName(QStringLiteral("HTTPSocket2"));
    m_HTTPSocket2->maxReplyBytes = kListReplyLimit; // the server list
    m_HTTPSocket2->pageReceived = [this](auto* s, const QString& url, int status, const auto& h,
                                         const QByteArray& c) {
        HTTPSocket2_PageReceived(s, url, status, h, c);
    };
    m_HTTPSocket2->error = [this](auto* s, int code) { HTTPSocket2_Error(s, code); };

    m_IdentifyButton =
        place(new QPushButton(QStringLiteral("Open Picture")), m_content, 499, 329, 122, 20, R | B);
    m_IdentifyButton->setObjectName(QStringLiteral("IdentifyButton"));
    m_IdentifyButton->setDefault(true);
    connect(m_IdentifyButton, &QPushButton::clicked, this, [this] { IdentifyButton_Action(); });

    // Tool buttons, colour chips and sliders.
    auto bindToolButton = [](platform::Canvas* button, auto down, auto enter, auto exit) {
        button->onMouseDown = [down](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers) {
            return down(p.x(), p.y());
        };
        button->onMouseEnter = enter;
        button->onMouseExit = exit;
    };
    bindToolButton(
        m_HandToolCanvas, [this](int x, int y) { return HandToolCanvas_MouseDown(x, y); },
        [this] { HandToolCanvas_MouseEnter(); }, [this] { HandToolCanvas_MouseExit(); });
    bindToolButton(
        m_SelectToolCanvas, [this](int x, int y) { return SelectToolCanvas_MouseDown(x, y); },
        [this] { SelectToolCanvas_MouseEnter(); }, [this] { SelectToolCanvas_MouseExit(); });
    bindToolButton(
        m_EraserToolCanvas, [this](int x, int y) { return EraserToolCanvas_MouseDown(x, y); },
        [this] { EraserToolCanvas_MouseEnter(); }, [this] { EraserToolCanvas_MouseExit(); });
    // Clicks only: a chip set from code runs no handler.
    connect(m_backgroundBevelButton, &QToolButton::clicked, this, [this] { backgroundBevelButton_Action(); });
    connect(m_foregroundBevelButton, &QToolButton::clicked, this, [this] { foregroundBevelButton_Action(); });
    // Slider callbacks receive no position, so the cursor's current position is mapped into the
    // slider's coordinates.
    auto at = [](QWidget* w) { return w->mapFromGlobal(QCursor::pos()); };
    m_RotateSlider->onMouseDown = [this, at] {
        return RotateSlider_MouseDown(at(m_RotateSlider).x(), at(m_RotateSlider).y());
    };
    m_scaleSlider->onMouseDown = [this, at] {
        return scaleSlider_MouseDown(at(m_scaleSlider).x(), at(m_scaleSlider).y());
    };
    // Wheel steps are passed as deltaY, with deltaX always 0.
    m_RotateSlider->onMouseWheel = [this, at](int steps) {
        return RotateSlider_MouseWheel(at(m_RotateSlider).x(), at(m_RotateSlider).y(), 0, steps);
    };
    m_scaleSlider->onMouseWheel = [this, at](int steps) {
        return scaleSlider_MouseWheel(at(m_scaleSlider).x(), at(m_scaleSlider).y(), 0, steps);
    };
    // A finished drag makes the picture for its last value, and is the base of the next change.
    m_knobRest.setSingleShot(true);
    connect(&m_knobRest, &QTimer::timeout, this, [this] { knobRested(); });
    // On release, if the rest timer is still pending, knobRested runs now instead of waiting. Only
    // after that is the released value recorded as the last value, the base for the next change.
    connect(m_RotateSlider, &QSlider::sliderReleased, this, [this] {
        if (m_knobRest.isActive())
            knobRested();
        rotateSliderLastValue = m_RotateSlider->value();
    });
    connect(m_scaleSlider, &QSlider::sliderReleased, this, [this] {
        if (m_knobRest.isActive())
            knobRested();
        scaleSliderLastValue = m_scaleSlider->value();
    });

    // The tool strip lies below the controls made after it.
    m_ToolCanvas->lower();

    // Keyboard order: the strip's controls, then the window's.
    const QList<QWidget*> order = {m_autoSelectBtn, m_Listbox1,    m_IdentifyButton,
                                   m_RotateSlider,  m_scaleSlider, m_MainCanvas};
    // Chains each control to the next in the list; six controls give five setTabOrder calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The tool buttons lie directly on the window, not on the strip.
void MainWindow::moveOffToolStrip(QWidget* control) {
    // The position is mapped before reparenting, because setParent keeps the old local
    // coordinates. For example, (61, 29) on the strip at (-1, 300) becomes (60, 329).
    const QPoint at = control->mapTo(m_content, QPoint());
    control->setParent(m_content);
    control->move(at);
    // The control is locked to the content area's left and bottom edges, just as the hand tool is.
    m_locks->lock(control, EdgeLocks::Left | EdgeLocks::Bottom);
}

void MainWindow::SelectToolCanvas_Open() {
    moveOffToolStrip(m_SelectToolCanvas);
}
void MainWindow::EraserToolCanvas_Open() {
    moveOffToolStrip(m_EraserToolCanvas);
}
void MainWindow::HandToolCanvas_Open() {}

void MainWindow::autoSelectBtn_Open() {
    m_autoSelectBtn->setFont(smallSystemFont());
}
void MainWindow::RotateSlider_Open() {}
// Copies the starting value set in _CreateControls0, which is 100.
void MainWindow::scaleSlider_Open() {
    scaleSliderLastValue = m_scaleSlider->value();
}

void MainWindow::backgroundBevelButton_Open() {
    setBevelButtonColorChip(m_backgroundBevelButton, QColor(255, 255, 255));
}
void MainWindow::foregroundBevelButton_Open() {
    // At this point theCharColor still holds its initial black; Event_Open sets it to black again
    // later.
    setBevelButtonColorChip(m_foregroundBevelButton, theCharColor);
}

void MainWindow::setBevelButtonColorChip(QToolButton* button, QColor colour) {
    // The chip is 6 pixels smaller than the button in each direction, for example 26×16 for a
    // 32×22 button. The outline is drawn at width-1 and height-1 so that it stays inside the
    // image.
    auto chip = platform::Picture::create(button->width() - 6, button->height() - 6);
    chip->image().fill(colour);
    QPainter p(&chip->image());
    p.setPen(QColor(180, 180, 180));
    p.drawRect(0, 0, chip->width() - 1, chip->height() - 1);
    p.end();
    // Setting the icon size to the image's own size keeps the chip from being scaled.
    button->setIconSize(chip->image().size());
    button->setIcon(QIcon(QPixmap::fromImage(chip->image())));
    button->update();
}

// The background is drawn 50 pixels wider than the strip. If the resource is missing, nothing is
// drawn.
void MainWindow::ToolCanvas_Paint(QPainter& g) {
    if (platform::PicturePtr back = Resources::macbackground())
        g.drawImage(QRect(0, 0, m_ToolCanvas->width() + 50, m_ToolCanvas->height()), back->composed());
}

void MainWindow::Event_Open() {
    theCharColor = QColor(0, 0, 0);
    // The textured-window appearance options have no counterpart on this desktop.
    myEvents1 = std::make_unique<CarbonEvents>();
    myEvents1->Listen();
    // Each time this runs, it replaces the global undo manager with an empty one.
    GlobalModule::gUndoMgr = std::make_shared<UndoManager>();
    // The menu check and showGuides are set together so that they agree. The check is skipped if
    // the menu item is not found.
    if (platform::MenuItem* item = ViewGuides())
        item->setChecked(true);
    showGuides = true;
    eraserSize = 15;
}

// Returns true to cancel the close. When nothing is working, the window closes without asking.
// When the alert is shown, the close is cancelled unless the alert leaves gAlertOK set.
bool MainWindow::Event_CancelClose() {
    if (!isWorking)
        return false;
    GlobalModule::doAlert(GlobalModule::alertCaution, QStringLiteral("Are you sure you want to quit?"),
                          QStringLiteral("Glyphscout is currently working with fonts. Do you want to quit?"),
                          false, {}, true, QStringLiteral("Don't Quit"), true, QStringLiteral("Quit"));
    return !GlobalModule::gAlertOK;
}

// Saves the preferences, raises the global kill flag, then leaves the event loop with exit code 0.
void MainWindow::Event_Close() {
    GlobalModule::savePrefs();
    GlobalModule::gKillThread = true;
    QCoreApplication::exit(0);
}

// Confirmation comes first. A live match run or pending deletions then turn the close into a
// deferred quit; only otherwise is the event accepted and the program ended at once.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    if (MatchThread::isAlive() || MatchThread::deletionsPending()) {
        event->ignore();
        closeBehindDeletion();
        return;
    }
    event->accept();
    Event_Close();
}

// Preferences are saved here because Event_Close does not run on this path.
void MainWindow::closeBehindDeletion() {
    // Saved now, while the window still stands where the user left it.
    GlobalModule::savePrefs();
    GlobalModule::gKillThread = true;
    if (auto run = MatchThread::current())
        run->quietEnd = true;
    // Nothing is left for the user to see or answer: the run ends and its upload is deleted
    // behind closed windows, and a server that never answers holds the program a while only.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    // Both the idle callback and the timer can fire, and the shared flag makes only the first of
    // them exit. The timer is parented to qApp, so it still fires after the window is hidden.
    auto quitOnce = [done = std::make_shared<bool>(false)] {
        if (!std::exchange(*done, true))
            QCoreApplication::exit(0);
    };
    MatchThread::whenIdle(quitOnce);
    // With closingDeletionWaitMs at 9000, the program ends at most 9 seconds after the windows are
    // hidden, even if the run never goes idle.
    QTimer::singleShot(closingDeletionWaitMs, qApp, quitOnce);
}

// The Identify button is the window's default button: Return that no control took presses it.

void MainWindow::KeystrokeTimer_Action() {
    keyStroke.clear();
    m_KeystrokeTimer->stop();
}

// Looks the item up by name in the single menu bar instance; the result can be null, as
// Event_Open's check allows.
platform::MenuItem* MainWindow::menuItem(const QString& name) const {
    return MenuBar1::instance()->find(name);
}
platform::MenuItem* MainWindow::ViewGuides() const {
    return menuItem(QStringLiteral("ViewGuides"));
}
platform::MenuItem* MainWindow::ViewShowGrid() const {
    return menuItem(QStringLiteral("ViewShowGrid"));
}
platform::MenuItem* MainWindow::ViewSnapToGrid() const {
    return menuItem(QStringLiteral("ViewSnapToGrid"));
}

QRect MainWindow::contentBounds() const {
    // A hidden window has not laid out its content yet.
    if (layout())
        layout()->activate();
    // Returns the content area's top-left corner in screen coordinates together with its size.
    return QRect(m_content->mapToGlobal(QPoint(0, 0)), m_content->size());
}

void MainWindow::setContentBounds(const QRect& bounds) {
    if (layout())
        layout()->activate();
    // Adds the window's extra size beyond the content area. For example, with a 24-pixel menu bar,
    // 647×587 bounds resize the window to 647×611.
    resize(bounds.size() + (size() - m_content->size()));
    // The layout is activated again so that the content area's offset is read after the resize.
    if (layout())
        layout()->activate();
    // Placed by the window's inside, as contentBounds() reads it, never by its frame: a window
    // manager adds the frame only once the window is shown, so a frame placed before then comes
    // back lower by its title bar at every start.
    const QPoint offset = m_content->mapTo(this, QPoint(0, 0));
    // The window is moved so that the content area's top-left lands on bounds.topLeft(). With an
    // offset of (0, 24), the window goes to bounds.y() − 24.
    setGeometry(QRect(bounds.topLeft() - offset, size()));
}
