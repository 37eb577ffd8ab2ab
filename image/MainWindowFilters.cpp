#include "app/GlobalModule.h"
#include "image/PictureTransforms.h"
#include "image/UndoManager.h"
#include "mainwindow/MainWindow.h"
#include "platform/Canvas.h"
#include "platform/ColorEffects.h"
#include "platform/ImageFilter.h"

using platform::PicturePtr;

namespace {

// The working and the base picture as they are now, for an undo record that restores both:
// a later zoom or turn rebuilds the working picture from the base, so restoring only the
// working picture would bring the change back.
std::vector<PicturePtr> bothPictures(const MainWindow& w) {
    return {w.theCurrentImage, w.theOriginalImage};
}

} // namespace

void MainWindow::pictureChanged() {
    MainCanvas()->update();
    setSelectionColors();
}

void MainWindow::invertImage() {
    GlobalModule::gUndoMgr->setUndo(QStringLiteral("invertImage"), bothPictures(*this));
    invertPictures();
}

void MainWindow::invertPictures() {
    platform::InvertEffect effect;
    // A picture without a mask is opaque all over: no mask is made just to say so.
    if (PicturePtr w =
            effect.Apply(platform::EnsurePictureBits(theCurrentImage, 32), theCurrentImage->existingMask());
        w && effect.ErrorCode == 0) {
        theCurrentImage = w;
        pictureChanged();
    }
    if (PicturePtr b =
            effect.Apply(platform::EnsurePictureBits(theOriginalImage, 32), theOriginalImage->existingMask());
        b && effect.ErrorCode == 0)
        theOriginalImage = b;
}

void MainWindow::convertBW() {
    platform::GrayscaleEffect effect;
    if (PicturePtr w = effect.Apply(platform::EnsurePictureBits(theCurrentImage, 32), 3);
        w && effect.ErrorCode == 0) {
        theCurrentImage = w;
        pictureChanged();
    }
    if (PicturePtr b = effect.Apply(platform::EnsurePictureBits(theOriginalImage, 32), 3);
        b && effect.ErrorCode == 0)
        theOriginalImage = b;
}

void MainWindow::autoAdjustImage() {
    if (!theCurrentImage || !theOriginalImage)
        return;
    // One record for the whole adjustment, the inversion included, so that Undo goes back to
    // the picture from before it rather than to a grey, levelled, darkened middle state.
    GlobalModule::gUndoMgr->setUndo(QStringLiteral("autoAdjustImage"), bothPictures(*this));
    convertBW();
    // Levelled in place, on picture objects that no record holds: new ones sharing the pixels
    // until written (if a grey conversion failed, the recorded picture keeps its own pixels).
    theCurrentImage = theCurrentImage->copy();
    theOriginalImage = theOriginalImage->copy();
    platform::AutoLevel(theCurrentImage);
    platform::AutoLevel(theOriginalImage);
    setBrightnessAndContrast(theCurrentImage, 60, -30);
    const QImage& shown = theCurrentImage->image();
    if (shown.width() > 10 && shown.height() > 10 && PictureTransforms::mostlyDark(shown))
        invertPictures();
    pictureChanged();
}

// Brightness before contrast, on both pictures; the working picture is made from `pic`.
void MainWindow::setBrightnessAndContrast(platform::PicturePtr pic, int contrast, int brightness) {
    if (!pic)
        return;
    if (PicturePtr w =
            platform::BrightnessThenContrast(platform::EnsurePictureBits(pic, 32), brightness, contrast)) {
        theCurrentImage = w;
        pictureChanged();
    }
    if (!theOriginalImage)
        return;
    theOriginalImage = platform::EnsurePictureBits(theOriginalImage, 32);
    if (PicturePtr b = platform::BrightnessThenContrast(theOriginalImage, brightness, contrast))
        theOriginalImage = b;
}
