/*
 * Runs the modal page chooser for the current PDF document. buildWindow must run first: it lays
 * out the fixed-size dialog, creates the controls and resets the resolution, in that order. The
 * page field, its arrows and Return call showPreview, which renders the chosen page on a worker
 * into the thumbnail; only the latest request draws. OK checks the field against the document's
 * page count and stores selectedPage, Cancel stores pdfPageCancelled, and the radio buttons set
 * resolution. A click on the thumbnail opens the file on a worker and shows it in a
 * PdfPreviewWindow owned by the dialog, or hands the file to the desktop when it cannot be opened.
 */
#include "dialogs/ChoosePDFpageWindow.h"

#include "app/GlobalModule.h"
#include "dialogs/PdfPreviewWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/Canvas.h"
#include "platform/Desktop.h"
#include "platform/KeyText.h"
#include "platform/System.h"
#include "platform/UpDownArrows.h"
#include "platform/WorkerWait.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The application font at 85%, so 13 pt becomes 11.05 pt; the page label and the group box title
// use it.
QFont smallSystemFont() {
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}
} // namespace

// Nothing is built here; the controls come later in buildWindow.
ChoosePDFpageWindow::ChoosePDFpageWindow() : QDialog(MainWindow::existing()) {}

// The widgets must exist before Event_Open, and CreateControls fills the field and the thumbnail
// as it makes them.
void ChoosePDFpageWindow::buildWindow() {
    Layout();
    CreateControls();
    Event_Open();
}

void ChoosePDFpageWindow::Layout() {
    setObjectName(QStringLiteral("ChoosePDFpageWindow"));
    // ShowModal turns this off while exec runs, so that the results can still be read afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Choose PDF Page"));
    // The size is fixed because every control below is placed by absolute coordinates.
    setFixedSize(kWidth, kHeight);
    setModal(true);
}

void ChoosePDFpageWindow::CreateControls() {
    _CreateControls0();
}

void ChoosePDFpageWindow::_CreateControls0() {
    m_UpDownArrows1 = new platform::UpDownArrows(this);
    m_UpDownArrows1->setObjectName(QStringLiteral("UpDownArrows1"));
    m_UpDownArrows1->setGeometry(106, 97, 13, 23);
    // Both arrows wrap around the document's page range rather than stopping at its ends.
    m_UpDownArrows1->onUp = [this] { UpDownArrows1_Up(); };
    m_UpDownArrows1->onDown = [this] { UpDownArrows1_Down(); };

    m_StaticText1 = new QLabel(QStringLiteral("Please choose a page to open:"), this);
    m_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    m_StaticText1->setGeometry(20, 14, 201, 19);
    m_StaticText1->setWordWrap(true);

    m_StaticText2 = new QLabel(QStringLiteral("Page Number:"), this);
    m_StaticText2->setObjectName(QStringLiteral("StaticText2"));
    m_StaticText2->setGeometry(20, 97, 78, 20);
    m_StaticText2->setFont(smallSystemFont());

    m_pageCounterField = new QLineEdit(this);
    m_pageCounterField->setObjectName(QStringLiteral("pageCounterField"));
    m_pageCounterField->setGeometry(125, 97, 32, 22);
    m_pageCounterField->setAlignment(Qt::AlignCenter);
    // Key presses reach eventFilter before the field sees them, so pageCounterField_KeyDown can
    // drop them.
    m_pageCounterField->installEventFilter(this);
    // The field starts as "1", all selected, so the first digit typed replaces it.
    pageCounterField_Open();

    m_PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    m_PushButton1->setObjectName(QStringLiteral("PushButton1"));
    m_PushButton1->setGeometry(210, 228, 86, 20);
    // As the default button, OK takes any Return that the field's key filter lets through.
    m_PushButton1->setDefault(true);
    connect(m_PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    m_PushButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    m_PushButton2->setObjectName(QStringLiteral("PushButton2"));
    m_PushButton2->setGeometry(121, 228, 80, 20);
    // Cancel never becomes the default while it has focus, so Return keeps going to OK.
    m_PushButton2->setAutoDefault(false);
    connect(m_PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });

    m_PDFpreview = new platform::Canvas(this);
    m_PDFpreview->setObjectName(QStringLiteral("PDFpreview"));
    m_PDFpreview->setGeometry(175, 61, 121, 148);
    m_PDFpreview->setFocusPolicy(Qt::NoFocus);
    m_PDFpreview->setCursor(Qt::PointingHandCursor);
    m_PDFpreview->setToolTip(QStringLiteral("Preview the document"));
    m_PDFpreview->onMouseDown = [this](QPoint at, Qt::MouseButton, Qt::KeyboardModifiers) {
        return PDFpreview_MouseDown(at.x(), at.y());
    };
    // The task that PDFpreview_MouseUp returns is not kept; the coroutine goes on by itself after
    // each click.
    m_PDFpreview->onMouseUp = [this](QPoint at) { PDFpreview_MouseUp(at.x(), at.y()); };
    // This shows page 1, which matches the "1" the field already holds.
    PDFpreview_Open();

    m_GroupBox1 = new QGroupBox(QStringLiteral("Page Resolution"), this);
    m_GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_GroupBox1->setGeometry(20, 140, 137, 69);
    m_GroupBox1->setFont(smallSystemFont());

    // The radio buttons lie in the group; their places are given in window coordinates.
    m_NormalBtn = new QRadioButton(QStringLiteral("Normal"), m_GroupBox1);
    m_NormalBtn->setObjectName(QStringLiteral("NormalBtn"));
    // The group box's origin (20, 140) is taken off the window coordinates, so (31, 160) becomes
    // (11, 20) inside the group.
    m_NormalBtn->setGeometry(31 - 20, 160 - 140, 114, 20);
    // Without this, the buttons would take the group box's smaller font.
    m_NormalBtn->setFont(QApplication::font());
    // The button is checked before its handler is connected, so nothing fires here; Event_Open
    // sets resolution to match it.
    m_NormalBtn->setChecked(true);
    connect(m_NormalBtn, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            NormalBtn_Action();
    });

    m_RadioButton1 = new QRadioButton(QStringLiteral("High"), m_GroupBox1);
    m_RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    m_RadioButton1->setGeometry(31 - 20, 183 - 140, 61, 20);
    m_RadioButton1->setFont(QApplication::font());
    connect(m_RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1_Action();
    });

    m_InfoText = new QLabel(QStringLiteral("Number of Pages:"), this);
    m_InfoText->setObjectName(QStringLiteral("InfoText"));
    m_InfoText->setGeometry(20, 61, 143, 15);

    // Tabbing runs field, OK, Cancel, Normal; the thumbnail takes no focus at all.
    setTabOrder(m_pageCounterField, m_PushButton1);
    setTabOrder(m_PushButton1, m_PushButton2);
    setTabOrder(m_PushButton2, m_NormalBtn);
    m_pageCounterField->setFocus();
}

void ChoosePDFpageWindow::Event_Open() {
    // This agrees with the Normal button that _CreateControls0 checks.
    resolution = pdfResolutionNormal;
}

void ChoosePDFpageWindow::ShowModal() {
    // exec() deletes a delete-on-close dialog as it returns, before the opener reads the
    // results; the opener closes it afterwards.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The guard lets the code after exec touch the dialog only if the nested event loop did not
    // delete it.
    QPointer<ChoosePDFpageWindow> alive(this);
    exec();
    if (alive)
        setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
}

QCoro::Task<> ChoosePDFpageWindow::showPreview(int page) {
    // The thumbnail is a fresh picture the size of the canvas (121 × 148); a null image ends the
    // call with the old backdrop kept.
    auto thumbnail = platform::Picture::create(m_PDFpreview->width(), m_PDFpreview->height());
    const platform::PdfDocumentPtr doc = GlobalModule::theCurrentPDFdoc;
    if (!doc || thumbnail->image().isNull())
        co_return;
    // The dialog counts pages from 1 and the document from 0.
    const QSizeF media = doc->pageSize(page - 1);
    const int pageWidth = platform::intOf(media.width()), pageHeight = platform::intOf(media.height());
    if (pageWidth < 1 || pageHeight < 1)
        co_return;
    // The page fills the thumbnail's height from its left edge. It is rendered at that
    // size directly rather than at full size and shrunk: a poster-sized page stays cheap.
    const double factor = double(thumbnail->height()) / pageHeight;
    // Rendered on a worker; a newer request made meanwhile (keys held down) wins.
    static int latestRequest = 0;
    const int request = ++latestRequest;
    // The dialog may close while the worker runs; the guard stops the code from touching it
    // afterwards.
    const QPointer<ChoosePDFpageWindow> alive(this);
    auto rendering = platform::runOnWorker<platform::PicturePtr>(
        this, QStringLiteral("Rendering the page..."),
        [doc, page, factor] { return doc->render(page - 1, factor); });
    const std::optional<platform::PicturePtr> result = co_await rendering;
    // An empty optional means no picture came back from the worker; an outdated request leaves the
    // thumbnail to the newer one.
    if (!alive || !result || request != latestRequest)
        co_return;
    const platform::PicturePtr rendered = *result;
    if (!rendered)
        co_return;
    QPainter p(&thumbnail->image());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rect is the scaled page size, which the rendered image should already have;
    // smooth scaling covers a pixel of rounding.
    p.drawImage(QRect(0, 0, platform::intOf(factor * pageWidth), platform::intOf(factor * pageHeight)),
                rendered->image());
    p.end();
    m_PDFpreview->setBackdrop(thumbnail);
}

int ChoosePDFpageWindow::fieldValue() const {
    // Text that does not begin with a number reads 0, and so does an empty field.
    return platform::intOf(GlobalModule::Val(m_pageCounterField->text()));
}

void ChoosePDFpageWindow::setFieldText(const QString& text) {
    m_pageCounterField->setText(text);
    m_pageCounterField->selectAll();
}

void ChoosePDFpageWindow::UpDownArrows1_Up() {
    // A count of 5 takes 4 to 5 and 5 to 1; any value at or past the count, and every value when
    // no document is open, goes to 1.
    const qint64 value = fieldValue();
    const int count = GlobalModule::theCurrentPDFdoc ? GlobalModule::theCurrentPDFdoc->pageCount() : 0;
    m_pageCounterField->setText(value < count ? QString::number(value + 1) : QStringLiteral("1"));
    showPreview(fieldValue());
    m_pageCounterField->selectAll();
    // repaint draws the new number at once, rather than on a later turn of the event loop.
    m_pageCounterField->repaint();
}

void ChoosePDFpageWindow::UpDownArrows1_Down() {
    const qint64 value = fieldValue();
    const int count = GlobalModule::theCurrentPDFdoc ? GlobalModule::theCurrentPDFdoc->pageCount() : 0;
    // With a count of 5, 3 goes to 2 and 1 wraps to 5.
    m_pageCounterField->setText(value == 1 ? QString::number(count) : QString::number(value - 1));
    showPreview(fieldValue());
    m_pageCounterField->selectAll();
    m_pageCounterField->repaint();
}

void ChoosePDFpageWindow::pageCounterField_Open() {
    setFieldText(QStringLiteral("1"));
}

bool ChoosePDFpageWindow::pageCounterField_KeyDown(const QString& key) {
    // Only the key text's first character counts; an empty key reads as code 0, so the default
    // branch beeps and consumes it.
    const int code = key.isEmpty() ? 0 : key.at(0).unicode();
    switch (code) {
    case platform::keyBackspace:
    case platform::keyDelete:
    case platform::keyEscape:
    case platform::keyLeft:
    case platform::keyRight:
        // Editing and caret keys go back to the field unconsumed.
        return false;
    case platform::keyReturn:
    case platform::keyEnter:
        // A second Return, on the previewed number, is the one that presses OK.
        if (m_pageCounterField->selectedText().length() == m_pageCounterField->text().length())
            return false;
        m_pageCounterField->selectAll();
        showPreview(fieldValue());
        return true;
    default:
        // Digits pass; everything else beeps. Pasting is not filtered, because eventFilter lets
        // Control shortcuts through.
        if (code >= '0' && code <= '9')
            return false;
        platform::beep();
        return true;
    }
}

void ChoosePDFpageWindow::PushButton1_Action() {
    const int value = fieldValue();
    const int count = GlobalModule::theCurrentPDFdoc ? GlobalModule::theCurrentPDFdoc->pageCount() : 0;
    // Value 0 covers empty or non-numeric text. With no document, count is 0, so every value fails
    // and the field becomes "0".
    if (value < 1 || value > count) {
        GlobalModule::doAlert(GlobalModule::alertStop, QStringLiteral("Page Unavailable"),
                              QStringLiteral("The page number does not exist or the number is not valid. The "
                                             "number has been replaced."));
        // The replacement, the last page, is selected so the next digit typed overwrites it.
        setFieldText(QString::number(count));
        // A click on OK took the focus: the field gets it back, as after Return.
        m_pageCounterField->setFocus();
        return;
    }
    selectedPage = value;
    // done ends exec in ShowModal; selectedPage counts from 1.
    done(Accepted);
}

void ChoosePDFpageWindow::PushButton2_Action() {
    // -1 marks Cancel; selectedPage stays 0 only while the dialog is still open.
    selectedPage = pdfPageCancelled;
    done(Rejected);
}

// This routes Escape and the close box through PushButton2_Action, so selectedPage becomes -1
// instead of staying 0.
void ChoosePDFpageWindow::reject() {
    PushButton2_Action();
}

void ChoosePDFpageWindow::PDFpreview_Open() {
    showPreview(1);
}

// Every press is claimed; the work happens on the mouse-up.
bool ChoosePDFpageWindow::PDFpreview_MouseDown(int, int) {
    return true;
}

QCoro::Task<> ChoosePDFpageWindow::PDFpreview_MouseUp(int, int) {
    // Only the latest click opens a preview.
    const int click = ++m_latestPreviewClick;
    const QPointer<ChoosePDFpageWindow> alive(this);
    // The file name is captured by value, so the worker never reads a member of the dialog.
    const QString file = theFile;
    auto opening = platform::runOnWorker<platform::PdfDocumentPtr>(
        this, QStringLiteral("Opening the document..."), [file] { return PdfPreviewWindow::openItem(file); });
    const std::optional<platform::PdfDocumentPtr> opened = co_await opening;
    if (!alive || !opened || click != m_latestPreviewClick)
        co_return;
    // A null document means openItem could not open the file for previewing, so the desktop opens
    // it instead.
    if (!*opened) {
        platform::launchFile(file);
        co_return;
    }
    // Only one preview lives at a time; once it has closed and deleted itself, the QPointer reads
    // null and the delete does nothing.
    delete QLpanel.data();
    auto* panel = new PdfPreviewWindow(this);
    QLpanel = panel;
    panel->pic = m_PDFpreview->backdrop();
    // The file must be added before Show, which returns at once when files is empty.
    panel->files.push_back(file);
    panel->Show(*opened);
}

void ChoosePDFpageWindow::NormalBtn_Action() {
    // The render factor for a normal resolution, 1.
    resolution = pdfResolutionNormal;
}
void ChoosePDFpageWindow::RadioButton1_Action() {
    // The render factor for a high resolution, 3.
    resolution = pdfResolutionHigh;
}

bool ChoosePDFpageWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the page field's key presses are filtered; every other event takes the default path.
    if (watched == m_pageCounterField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (copy, paste, select all) and modifier keys on their own are not typing.
        if (platform::isModifierOnly(key) || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        // A true return consumes the key, so the field never receives it.
        return pageCounterField_KeyDown(platform::keyText(key));
    }
    return QDialog::eventFilter(watched, event);
}
