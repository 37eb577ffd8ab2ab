#pragma once

#include "platform/SingleInstance.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class PdfPreviewWindow;
namespace platform {
class Canvas;
class UpDownArrows;
} // namespace platform

// The modal page dialog of a PDF document: which page becomes the picture, and at what
// resolution. The document comes from GlobalModule::theCurrentPDFdoc, which the opener
// sets before the first reference; the dialog renders only its thumbnail.
class ChoosePDFpageWindow : public QDialog, public platform::SingleInstance<ChoosePDFpageWindow> {
    Q_OBJECT
    friend class platform::SingleInstance<ChoosePDFpageWindow>;

  public:
    enum { pdfPageCancelled = -1, pdfResolutionNormal = 1, pdfResolutionHigh = 3 };
    static constexpr int kWidth = 316;
    static constexpr int kHeight = 268;

    // Results: the chosen page counted from 1 (-1 after Cancel, 0 until either), and the
    // render factor of the page.
    int selectedPage = 0;
    int resolution = pdfResolutionNormal;
    // The preview last opened from the thumbnail; it lives no longer than the dialog.
    QPointer<PdfPreviewWindow> QLpanel;
    // The PDF file, set by the opener.
    QString theFile;

    platform::UpDownArrows* UpDownArrows1() const { return m_UpDownArrows1; }
    QLabel* StaticText1() const { return m_StaticText1; }
    QLabel* StaticText2() const { return m_StaticText2; }
    QLineEdit* pageCounterField() const { return m_pageCounterField; }
    QPushButton* PushButton1() const { return m_PushButton1; }
    QPushButton* PushButton2() const { return m_PushButton2; }
    platform::Canvas* PDFpreview() const { return m_PDFpreview; }
    QGroupBox* GroupBox1() const { return m_GroupBox1; }
    QRadioButton* NormalBtn() const { return m_NormalBtn; }
    QRadioButton* RadioButton1() const { return m_RadioButton1; }
    QLabel* InfoText() const { return m_InfoText; }

    // Shows the dialog application-modal and returns once OK or Cancel hid it.
    void ShowModal();
    // Draws page `page` (from 1) of the current document as the thumbnail, rendered on a
    // worker; a page the document does not have leaves the thumbnail as it was.
    QCoro::Task<> showPreview(int page);

    // Handlers.
    void UpDownArrows1_Up();
    void UpDownArrows1_Down();
    void pageCounterField_Open();
    // Returns true when the key is consumed and not inserted.
    bool pageCounterField_KeyDown(const QString& key);
    void PushButton1_Action();
    void PushButton2_Action();
    void PDFpreview_Open();
    bool PDFpreview_MouseDown(int x, int y);
    // Opens the preview once the file has been read on a worker.
    QCoro::Task<> PDFpreview_MouseUp(int x, int y);
    void NormalBtn_Action();
    void RadioButton1_Action();

  public Q_SLOTS:
    // Escape and the window's close box count as Cancel.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ChoosePDFpageWindow();
    void buildWindow();
    void Layout();
    void CreateControls();
    void _CreateControls0();
    void Event_Open();
    // The page field read as a decimal number; text that does not begin with one reads 0.
    int fieldValue() const;
    void setFieldText(const QString& text);

    int m_latestPreviewClick = 0;
    platform::UpDownArrows* m_UpDownArrows1 = nullptr;
    QLabel* m_StaticText1 = nullptr;
    QLabel* m_StaticText2 = nullptr;
    QLineEdit* m_pageCounterField = nullptr;
    QPushButton* m_PushButton1 = nullptr;
    QPushButton* m_PushButton2 = nullptr;
    platform::Canvas* m_PDFpreview = nullptr;
    QGroupBox* m_GroupBox1 = nullptr;
    QRadioButton* m_NormalBtn = nullptr;
    QRadioButton* m_RadioButton1 = nullptr;
    QLabel* m_InfoText = nullptr;
};
