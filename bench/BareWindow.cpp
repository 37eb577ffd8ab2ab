// The yardstick of the start-up benchmark: a bare Qt window of the splash's size, started
// and traced the way the program is (see startup.py).
#include "platform/StartupTrace.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    StartupTrace trace([](QWindow*) { return true; });
    QWidget window;
    window.resize(555, 357);
    window.show();
    return app.exec();
}
