#pragma once

#include "dialogs/BrightContrastWindow.h"
#include "dialogs/RotateWindow.h"
#include "dialogs/ScaleWindow.h"
#include "dialogs/ScreenShotWindow.h"
#include "tests/commands/CommandsFixture.h"

#include <QCoreApplication>

namespace panelstest {

// The commands fixture, with every panel and the overlay gone again after each test.
class Panels : public commandstest::Window {
  protected:
    void TearDown() override {
        closeAll();
        commandstest::Window::TearDown();
    }

    static void closeAll() {
        if (auto* p = RotateWindow::existing())
            p->close();
        if (auto* p = ScaleWindow::existing())
            p->close();
        if (auto* p = BrightContrastWindow::existing())
            p->close();
        if (auto* p = ScreenShotWindow::existing())
            p->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Whether the window of that class has closed (and been deleted).
    template <class W> static bool gone() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return W::existing() == nullptr;
    }
};

} // namespace panelstest
