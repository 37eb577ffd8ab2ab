#include "mainwindow/MainWindow.h"

void MainWindow::autoAdjustImage() {
    // Automatic levels come with the picture filters; until then the picture stays as loaded.
}
