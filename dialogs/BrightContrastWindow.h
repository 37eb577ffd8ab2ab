#pragma once

#include "dialogs/SlidePanels.h"
#include "pixels/Picture.h"

#include <QFutureWatcher>
#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

// Brightness and contrast with a live preview. Previews touch only the working picture and
// are always made from the pictures of the opening; OK adjusts those once, for both the
// working and the base picture, as one undoable step.
class BrightContrastWindow : public SlidePanel, public platform::SingleInstance<BrightContrastWindow> {
    friend class platform::SingleInstance<BrightContrastWindow>;

  public:
    // The working picture when the panel opened: the source of every preview.
    platform::PicturePtr previewImage;
    // The same picture, put back by Cancel and by unchecking Preview.
    platform::PicturePtr savedImage;
    // The base picture when the panel opened: OK adjusts it once, Cancel leaves it.
    platform::PicturePtr savedBaseImage;

    QPushButton* CancelButton() const { return m_CancelButton; }
    QCheckBox* PreviewCheckBox() const { return m_PreviewCheckBox; }
    QSlider* BrightnessSlider() const { return m_BrightnessSlider; }
    QSlider* ContrastSlider() const { return m_ContrastSlider; }
    QPushButton* OKButton() const { return m_OKButton; }

    int brightness() const;
    int contrast() const;

    void CancelButton_Action();
    void PreviewCheckBox_Action();
    void BrightnessSlider_ValueChanged() { schedulePreview(); }
    void ContrastSlider_ValueChanged() { schedulePreview(); }
    void OKButton_Action();
    // Makes the preview of the present slider values now (a pending step starts at once). It is
    // made on a worker, the last preview staying on screen meanwhile; values that come while
    // one is made are merged into one more step, of the newest values.
    void previewNow();
    // How many preview steps were started (steps that came faster were merged).
    int previewSteps() const { return m_steps; }

  protected:
    void reject() override { CancelButton_Action(); }
    // The close box acts as Cancel.
    void closeEvent(QCloseEvent* event) override;

  private:
    BrightContrastWindow();
    // The pictures of the opening back in place.
    void restoreOpeningPictures();
    void Event_Open();
    // Steps that arrive while one waits to be shown are merged into it.
    void schedulePreview();
    void previewMade();
    // The preview's pictures go, off the window's thread.
    void dropPreviewPictures();

    QTimer m_pending;
    // The preview on screen, and the picture the next step is made in: refilled in turn (a fresh
    // picture of a large scan costs more than the adjustment itself).
    platform::PicturePtr m_previewBuffer;
    platform::PicturePtr m_spareBuffer;
    QFutureWatcher<platform::PicturePtr> m_making;
    bool m_again = false;
    int m_steps = 0;
    // OK or Cancel has run: closing has nothing more to undo.
    bool m_answered = false;
    QPushButton* m_CancelButton;
    QCheckBox* m_PreviewCheckBox;
    QSlider* m_BrightnessSlider;
    QSlider* m_ContrastSlider;
    QPushButton* m_OKButton;
};
