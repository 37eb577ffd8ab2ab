#include "image/PictureCommands.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"

using PictureCommands::Pair;

void MainWindow::pictureChanged() {
    MainCanvas()->update();
    setSelectionColors();
}

// Each picture is limited by its own mask; a picture without one is opaque all over and
// changes fully. The record restores both pictures: a later zoom or turn rebuilds the
// working picture from the base, so restoring only the working picture would bring the
// change back.
void MainWindow::invertImage(AfterJob then) {
    filterPictures(QStringLiteral("invertImage"), {theCurrentImage, theOriginalImage},
                   PictureCommands::inverted, std::move(then));
}

// Grey without a record of its own; the Grayscale command records "convertBW".
void MainWindow::convertBW(AfterJob then) {
    filterPictures({}, {theCurrentImage, theOriginalImage}, PictureCommands::grayscaled, std::move(then));
}

// One record for the whole adjustment, the inversion included, so that Undo goes back to the
// picture from before it rather than to a grey, levelled, darkened middle state.
void MainWindow::autoAdjustImage(AfterJob then) {
    filterPictures(QStringLiteral("autoAdjustImage"), {theCurrentImage, theOriginalImage},
                   PictureCommands::autoAdjusted, std::move(then));
}

// Brightness before contrast, on both pictures; the working picture is made from `pic`, and
// the record holds `pic` with the base.
void MainWindow::setBrightnessAndContrast(platform::PicturePtr pic, int contrast, int brightness,
                                          AfterJob then) {
    filterPictures(
        QStringLiteral("setBrightnessAndContrast"), {std::move(pic), theOriginalImage},
        [brightness, contrast](Pair p) {
            return PictureCommands::brightenedThenContrasted(p, brightness, contrast);
        },
        std::move(then));
}
