#include "mainwindow/MainWindow.h"

// Filled in by the canvas gestures work.
bool MainWindow::MainCanvas_MouseDown(int, int) { return false; }
void MainWindow::MainCanvas_MouseDrag(int, int) {}
void MainWindow::MainCanvas_MouseUp(int, int) {}
void MainWindow::MainCanvas_MouseEnter() {}
void MainWindow::MainCanvas_MouseMove(int, int) {}
