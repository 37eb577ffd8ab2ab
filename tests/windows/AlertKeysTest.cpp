// An answered alert gives the keys back to the window that had them when it came (Getting
// Started, About, the character dialog under its palette), so that Ctrl+W closes that window and
// not the user's picture behind it.
#include "tests/windows/WindowsFixture.h"

#include "app/App.h"
#include "app/GlobalModule.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/StartWindow.h"
#include "identify/CharacterPalette.h"
#include "identify/idWindow.h"
#include "mainwindow/MainWindow.h"
#include "net/HTTPSocket.h"
#include "platform/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace gm = GlobalModule;

namespace {

enum class Front { GettingStarted, About };
enum class Answer { ReturnKey, Click };

struct AlertKeysCase {
    const char* rule;
    Front front;
    Answer answer;
    friend void PrintTo(const AlertKeysCase& c, std::ostream* os) { *os << c.rule; }
};

QMessageBox* alertUp() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
            return box;
    return nullptr;
}

// A key as the keyboard gives it: to the window that has the keys, through the shortcuts.
// False when no window has them.
[[nodiscard]] bool typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

class AlertKeys : public WindowsFixture, public ::testing::WithParamInterface<AlertKeysCase> {
  protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        platform::setAlertResponder({}); // the real alert, with its own loop
        w = MainWindow::instance();
        QImage scan(400, 300, QImage::Format_RGB32);
        scan.fill(Qt::white);
        w->loadImage(std::make_shared<platform::Picture>(scan));
        w->show();
        w->activateWindow();
    }
    void TearDown() override {
        delete idWindow::existing();
        w->hide();
        WindowsFixture::TearDown();
    }

    // The window in front, with the keys, as the user brought it up.
    QWidget* bringUp(Front front) {
        if (front == Front::GettingStarted) {
            w->showStartWindow();
            return StartWindow::existing();
        }
        App::instance()->_ViewAboutGlyphscuot_Action();
        return AboutWindow::existing();
    }

    MainWindow* w = nullptr;
};

// The start-up road: the web host drops the server list, and the user answers Continue.
TEST_P(AlertKeys, TheWindowInFrontGetsTheKeysBackAndCtrlWClosesItAlone) {
    const AlertKeysCase& c = GetParam();
    QPointer<QWidget> front = bringUp(c.front);
    ASSERT_TRUE(front);
    ASSERT_TRUE(settleUntil([&] { return QApplication::activeWindow() == front; }));

    bool answered = false;
    QTimer inAlert; // runs inside the alert's own loop
    QObject::connect(&inAlert, &QTimer::timeout, [&] {
        QMessageBox* box = alertUp();
        if (!box || answered || QApplication::activeWindow() != box)
            return;
        answered = true;
        if (c.answer == Answer::ReturnKey) {
            EXPECT_TRUE(typeKey(Qt::Key_Return));
        } else {
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Continue")
                    QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    inAlert.start(5);
    w->HTTPSocket2()->get(QStringLiteral("http://127.0.0.1:1/gs/glyphscout-servers"));
    ASSERT_TRUE(settleUntil([&] { return answered && !alertUp(); }));
    inAlert.stop();
    EXPECT_TRUE(gm::gAlertOK) << "Continue";

    ASSERT_TRUE(front) << "the window in front stays";
    EXPECT_EQ(QApplication::activeWindow(), front.data()) << "the keys went back to it";
    ASSERT_TRUE(typeKey(Qt::Key_W, Qt::ControlModifier)) << "no window has the keys";
    EXPECT_TRUE(settleUntil([&] { return !front || !front->isVisible(); })) << "Ctrl+W closed it";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->theCurrentImage) << "the user's picture stays open";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AlertKeys,
    ::testing::Values(
        AlertKeysCase{"Getting_Started_answered_by_Return", Front::GettingStarted, Answer::ReturnKey},
        AlertKeysCase{"Getting_Started_answered_by_a_click", Front::GettingStarted, Answer::Click},
        AlertKeysCase{"About_answered_by_Return", Front::About, Answer::ReturnKey},
        AlertKeysCase{"About_answered_by_a_click", Front::About, Answer::Click}),
    [](const auto& info) { return std::string(info.param.rule); });

// Our palette closed over the character dialog: a typed letter lands in the dialog's field.
TEST_F(AlertKeys, AfterThePaletteClosesATypedLetterGoesToTheCharacterField) {
    CharacterPalette::setPickerFinder([] { return QString(); }); // our grid, not the desktop's
    const auto desktopPickerBack = qScopeGuard([] { CharacterPalette::setPickerFinder({}); });
    idWindow* dialog = idWindow::instance();
    dialog->TextField1()->clear();
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(settleUntil([&] { return QApplication::activeWindow() == dialog; }));
    QTest::mouseClick(dialog->CharPaletteBtn(), Qt::LeftButton);
    QPointer<QDialog> palette;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == "Character Palette" && top->isVisible())
            palette = qobject_cast<QDialog*>(top);
    ASSERT_TRUE(palette);
    palette->activateWindow(); // clicked, it takes the keys
    ASSERT_TRUE(settleUntil([&] { return QApplication::activeWindow() == palette; }));
    QTest::mouseClick(palette->findChild<QAbstractButton*>("key_Q"), Qt::LeftButton);

    palette->close();
    ASSERT_TRUE(settleUntil([&] { return !palette; }));
    ASSERT_TRUE(typeKey(Qt::Key_X)) << "no window has the keys";
    EXPECT_EQ(dialog->TextField1()->text(), "Qx");
}

} // namespace
