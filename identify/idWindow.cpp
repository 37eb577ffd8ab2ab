#include "identify/idWindow.h"

#include "app/GlobalModule.h"
#include "canvas/SelectionRectangle.h"
#include "identify/CharacterPalette.h"
#include "identify/MatchThread.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/KeyText.h"
#include "platform/ShapedWindow.h"
#include "platform/Slider.h"
#include "platform/System.h"
#include "resources/Resources.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace {

bool isLetterCode(int code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

QFont smallSystem() {
    QFont f = QApplication::font();
    f.setPointSizeF(9);
    return f;
}

template <class W> W* placed(W* control, int left, int top, int width, int height, const char* name) {
    control->setGeometry(left, top, width, height);
    control->setObjectName(QLatin1String(name));
    return control;
}

// Editing commands are not typed characters: they reach the field as usual, and what they
// bring in is checked when Set is pressed.
bool isEditingCommand(QKeyEvent* e) {
    for (auto k : {QKeySequence::Paste, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::SelectAll,
                   QKeySequence::Undo, QKeySequence::Redo})
        if (e->matches(k))
            return true;
    return false;
}

std::function<void(idWindow&)> gModalResponder;

// Resolves once no run is alive; awaited, so that an alert coming up meanwhile and the run's
// end meet in either order.
QCoro::Task<> untilRunsEnd() {
    while (MatchThread::isAlive())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
}

} // namespace

idWindow::KeyVerdict idWindow::keyVerdict(const QString& key) {
    const int code = key.isEmpty() ? 0 : key.front().unicode();
    if (code == platform::keyReturn || code == platform::keyPageUp)
        return KeyVerdict::PressSet;
    if (code == platform::keyBackspace || isLetterCode(code))
        return KeyVerdict::Pass;
    if (code == platform::keyEscape)
        return KeyVerdict::Close;
    return KeyVerdict::Refuse;
}

QChar idWindow::firstRefused(const QString& text) {
    for (const QChar c : text)
        if (!isLetterCode(c.unicode()))
            return c;
    return {};
}

idWindow::idWindow() : QDialog(MainWindow::instance(), Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    Layout();
    CreateControls();
}

void idWindow::ShowModal() {
    if (!gModalResponder) {
        exec();
        return;
    }
    show();
    gModalResponder(*this);
    // The answer may be an Auto Select still reading: the modal loop would run until it ends.
    while (m_waiting)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (isVisible())
        reject();
}

void idWindow::setModalResponder(std::function<void(idWindow&)> responder) {
    gModalResponder = std::move(responder);
}

void idWindow::Layout() {
    setWindowTitle(QStringLiteral("Please identify the character"));
    setFixedSize(kWidth, kHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void idWindow::CreateControls() {
    m_StaticText1 = placed(new QLabel(QStringLiteral("What character or word is this?"), this), 37, 33, 208,
                           20, "StaticText1");
    QFont bold = QApplication::font();
    bold.setBold(true);
    m_StaticText1->setFont(bold);
    // Our system font is wider than the one the dialog was laid out for: keep the question whole.
    m_StaticText1->resize(std::max(208, m_StaticText1->sizeHint().width()), 20);

    m_TextField1 = placed(new QLineEdit(this), 37, 59, 292, 22, "TextField1");
    m_TextField1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_TextField1->installEventFilter(this);

    m_StaticText2 = placed(new QLabel(QStringLiteral("Type upper and lower case characters"), this), 37, 86,
                           295, 14, "StaticText2");
    m_StaticText2->setFont(smallSystem());
    m_StaticText2->setWordWrap(true);

    m_OKbtn = placed(new QPushButton(QStringLiteral("Set"), this), 266, 110, 69, 16, "OKbtn");
    m_AutoSelectBtn =
        placed(new QPushButton(QStringLiteral("Auto Select"), this), 144, 110, 91, 16, "AutoSelectBtn");
    m_CharPaletteBtn = placed(new QPushButton(QStringLiteral("Character Palette"), this), 22, 110, 112, 16,
                              "CharPaletteBtn");
    for (QPushButton* b : {m_OKbtn, m_AutoSelectBtn, m_CharPaletteBtn}) {
        b->setFont(smallSystem());
        b->setAutoDefault(false); // Return reaches Set through the key filter only, once
    }
    m_OKbtn->setDefault(true);
    connect(m_OKbtn, &QPushButton::clicked, this, &idWindow::OKbtn_Action);
    connect(m_AutoSelectBtn, &QPushButton::clicked, this, &idWindow::AutoSelectBtn_Action);
    connect(m_CharPaletteBtn, &QPushButton::clicked, this, &idWindow::CharPaletteBtn_Action);

    m_Canvas1 = placed(new platform::Canvas(this), 9, 33, 16, 16, "Canvas1");
    m_Canvas1->setBackdrop(Resources::cancel());
    m_Canvas1->setFocusPolicy(Qt::NoFocus);
    m_Canvas1->onMouseEnter = [this] { Canvas1_MouseEnter(); };
    m_Canvas1->onMouseExit = [this] { Canvas1_MouseExit(); };
    m_Canvas1->onMouseDown = [this](QPoint p, Qt::MouseButton, Qt::KeyboardModifiers) {
        return Canvas1_MouseDown(p.x(), p.y());
    };

    setTabOrder(m_TextField1, m_OKbtn);
    setTabOrder(m_OKbtn, m_AutoSelectBtn);
    setTabOrder(m_AutoSelectBtn, m_CharPaletteBtn);
    m_TextField1->setFocus();
}

void idWindow::Event_Open() {
    const platform::PicturePtr picture = Resources::idwindow1();
    const platform::PicturePtr mask = Resources::idwindowmask();
    setWindowOpacity(0.9);
    // A missing picture leaves the dialog plain and white; it still works.
    m_cgImage = platform::shapeWindow(*this, picture, mask);
}

void idWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::paintShapedPicture(painter, rect(), m_cgImage);
}

bool idWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_TextField1 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (platform::isModifierOnly(e) || isEditingCommand(e))
        return false;
    const QString key = platform::keyText(e);
    if (key.isEmpty())
        return false;
    if (TextField1_KeyDown(key))
        return true;
    // Set has run already for Return and Page Up: the dialog must not press it again.
    return keyVerdict(key) == KeyVerdict::PressSet;
}

void idWindow::keyPressEvent(QKeyEvent* event) {
    // Escape outside the field closes too, but never while Auto Select waits.
    if (event->key() == Qt::Key_Escape) {
        if (!m_waiting)
            reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // Set only through the field's filter or a click
    QDialog::keyPressEvent(event);
}

bool idWindow::TextField1_KeyDown(const QString& key) {
    switch (keyVerdict(key)) {
    case KeyVerdict::PressSet:
        m_OKbtn->click();
        return false;
    case KeyVerdict::Pass:
        return false;
    case KeyVerdict::Close:
        reject();
        return true;
    case KeyVerdict::Refuse:
        refuse(key);
        return true;
    }
    return true;
}

void idWindow::refuse(const QString& text) {
    GlobalModule::doAlert(
        GlobalModule::alertStop, QStringLiteral("Character Not Allowed"),
        QStringLiteral("The \"") + text +
            QStringLiteral("\" character is not allowed because it is not searchable in the font "
                           "database. Please type an uppercase or lowercase character that is "
                           "within the alphabet."),
        false, {}, false, {}, true, QStringLiteral("OK"));
}

void idWindow::OKbtn_Action() {
    const QString text = m_TextField1->text();
    if (text.isEmpty()) {
        GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("Missing Character or Word"),
                              QStringLiteral("Please type the selected character or word in the field."),
                              false, {}, false, {}, true, QStringLiteral("OK"));
        return;
    }
    // Pasted text and text from the palette never met the key filter.
    if (const QChar bad = firstRefused(text); !bad.isNull()) {
        refuse(QString(bad));
        return;
    }
    MainWindow* w = MainWindow::instance();
    if (w->theCurrentRect >= 0 && w->theCurrentRect < int(w->selRects.size())) {
        w->selRects[size_t(w->theCurrentRect)]->character = text;
        // The chip and a colour-problem veil show the character at once.
        w->MainCanvas()->update();
    }
    accept();
}

void idWindow::AutoSelectBtn_Action() {
    if (m_waiting)
        return;
    [](QPointer<idWindow> self) -> QCoro::Task<> {
        auto reading = self->useAutoSelect();
        co_await reading;
        if (self)
            self->accept();
    }(this);
}

void idWindow::setControlsEnabled(bool enabled) {
    for (QWidget* c :
         std::initializer_list<QWidget*>{m_TextField1, m_OKbtn, m_AutoSelectBtn, m_CharPaletteBtn, m_Canvas1})
        c->setEnabled(enabled);
}

// The current selection leaves the list and becomes the band of an OCR run; when the run
// adds nothing the selection goes back where it was, character and colours as they were.
QCoro::Task<> idWindow::useAutoSelect() {
    MainWindow* w = MainWindow::instance();
    const double s = w->scaleSlider()->value() / 100.0;
    const int index = w->theCurrentRect;
    if (w->selRects.empty() || index < 0 || index >= int(w->selRects.size()))
        co_return;
    GlobalModule::gPREF_doAutoGuess = true;
    w->autoSelectBtn()->setChecked(true);
    GlobalModule::gPREF_doAutoGuess = true;

    m_waiting = true;
    setControlsEnabled(false);
    const QPointer<idWindow> self(this);
    {
        // An automatic-margins run from the same gesture may still be measuring.
        auto margins = untilRunsEnd();
        co_await margins;
    }
    if (!self)
        co_return;
    if (index >= int(w->selRects.size())) {
        setControlsEnabled(true);
        m_waiting = false;
        co_return;
    }
    const selectionRectanglePtr selection = w->selRects[size_t(index)];
    auto band = std::make_shared<selectionRectangle>(*selection);
    using platform::intOf;
    band->selRectStartX = intOf(s * selection->selRectStartX);
    band->selRectStartY = intOf(s * selection->selRectStartY);
    band->selRectX = s * selection->selRectX;
    band->selRectY = s * selection->selRectY;
    band->selRectWidth = intOf(s * selection->selRectWidth);
    band->selRectHeight = intOf(s * selection->selRectHeight);
    w->selRects.erase(w->selRects.begin() + index);
    w->theRect = band;
    const size_t left = w->selRects.size();
    if (MatchThread::start(*w, MatchThread::matchModeAutoSelect)) {
        auto reading = untilRunsEnd();
        co_await reading;
    }
    if (w->selRects.size() == left) {
        w->selRects.insert(w->selRects.begin() + std::min<size_t>(size_t(index), left), selection);
        w->theCurrentRect = index;
        w->theRect = nullptr;
        w->MainCanvas()->update();
    }
    if (!self)
        co_return;
    setControlsEnabled(true);
    m_waiting = false;
}

void idWindow::CharPaletteBtn_Action() {
    // The click took the focus to the button: typed letters belong to the field, beside the
    // palette's and once it has closed.
    m_TextField1->setFocus();
    CharacterPalette::show(this, [this](const QString& letter) {
        if (m_TextField1)
            m_TextField1->insert(letter);
    });
}

void idWindow::Canvas1_MouseEnter() {
    m_Canvas1->setBackdrop(Resources::cancelover());
    m_Canvas1->repaint();
}

void idWindow::Canvas1_MouseExit() {
    m_Canvas1->setBackdrop(Resources::cancel());
    m_Canvas1->repaint();
}

bool idWindow::Canvas1_MouseDown(int, int) {
    reject();
    return false;
}
