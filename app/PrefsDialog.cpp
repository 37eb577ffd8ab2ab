/*
 * Builds and runs the Preferences dialog: a two-button toolbar switches a stack of pages, check
 * boxes and a search pop-up mirror the GlobalModule preference globals, and three buttons restore,
 * cancel or save. buildWindow creates the controls and only then fills them from the globals in
 * Event_Open, since that step dereferences every control pointer. Changes stay in the controls
 * until Save copies them into the globals, applies the list row height and stores the preferences;
 * Cancel leaves the globals as they were. Switching pages resizes the window to that page and
 * moves the buttons with it.
 */
#include "app/PrefsDialog.h"

#include "app/GlobalModule.h"
#include "app/PreferencesToolbar.h"
#include "app/ResultsRowHeight.h"
#include "mainwindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {
// Search keys by item of the search pop-up; item 1 is the separator.
constexpr const char* kSearchKeys[] = {"default", nullptr, "google", "yahoo", "bing"};

// Example: a 13 point application font gives 11.05 points.
QFont smallSystemFont() {
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}
} // namespace

// Parented to the main window; WA_DeleteOnClose deletes the dialog once it closes, so its pointers
// must not be used after that.
PrefsDialog::PrefsDialog() : QDialog(MainWindow::existing()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PrefsDialog"));
}

void PrefsDialog::buildWindow() {
    setWindowTitle(QStringLiteral("Glyphscout Preferences"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    // The General page is shown first, so the window opens at 473 x 258.
    setFixedSize(kWidth, kToolbarHeight + kGeneralHeight);
    CreateControls();
    Event_Open();
}

QCheckBox* PrefsDialog::addCheckBox(QWidget* page, const char* name, const QString& caption, int left,
                                    int top, int width) {
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(QLatin1String(name));
    // Every check box is 20 high; callers give left, top and width in page coordinates.
    box->setGeometry(left, top, width, 20);
    return box;
}

void PrefsDialog::CreateControls() {
    m_PreferencesToolbar1 = new PreferencesToolbar(this);
    m_PreferencesToolbar1->setGeometry(0, 0, kWidth, kToolbarHeight);
    // Both toolbar buttons reach this one handler, which tells them apart by object name.
    connect(m_PreferencesToolbar1, &QToolBar::actionTriggered, this,
            [this](QAction* item) { PreferencesToolbar1_Action(item); });

    m_content = new QWidget(this);
    m_content->setGeometry(0, kToolbarHeight, kWidth, kGeneralHeight);

    m_PagePanel1 = new QStackedWidget(m_content);
    m_PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    // 148 high, so on the General page it ends just above the buttons at 160.
    m_PagePanel1->setGeometry(0, 0, kWidth, 148);
    QWidget* general = new QWidget;
    QWidget* search = new QWidget;
    m_PagePanel1->addWidget(general);
    m_PagePanel1->addWidget(search);
    // A third, empty page sits at index 2; no toolbar button selects it.
    m_PagePanel1->addWidget(new QWidget);
    m_PagePanel1->setCurrentIndex(0);
    // Any page change resizes the window through PagePanel1_Change.
    connect(m_PagePanel1, &QStackedWidget::currentChanged, this, [this] { PagePanel1_Change(); });

    m_updatesBtn = addCheckBox(general, "updatesBtn",
                               QStringLiteral("Automatically Check for Software Updates (internet required)"),
                               23, 20, 445);
    m_updatesBtn->setToolTip(
        QStringLiteral("When this option is on, Glyphscout looks for the latest software "
                       "updates whenever an internet connection is available."));
    m_ShowSamplesCheckBox =
        addCheckBox(general, "ShowSamplesCheckBox", QStringLiteral("Show Font Samples in List"), 23, 44, 195);
    m_mouseControlBtn = addCheckBox(general, "mouseControlBtn",
                                    QStringLiteral("Allow Mouse to Zoom and Rotate Image"), 23, 69, 430);
    m_ApplyAutoAdjustBtn =
        addCheckBox(general, "ApplyAutoAdjustBtn",
                    QStringLiteral("Automatically Adjust Picture Color and Contrast"), 23, 93, 369);
    m_AutoResizeBtn =
        addCheckBox(general, "AutoResizeBtn", QStringLiteral("Resize Image to Fit Window"), 23, 118, 313);

    m_StaticText1 = new QLabel(QStringLiteral("Search Internet Using:"), search);
    m_StaticText1->setObjectName(QStringLiteral("StaticText1"));
    m_StaticText1->setGeometry(23, 28, 142, 20);
    m_StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_StaticText1->setTextInteractionFlags(Qt::NoTextInteraction);

    m_searchPop = new QComboBox(search);
    m_searchPop->setObjectName(QStringLiteral("searchPop"));
    m_searchPop->setGeometry(169, 27, 279, 20);
    m_searchPop->addItem(QStringLiteral("Glyphscout Font Site"));
    m_searchPop->addItems({QStringLiteral("Google"), QStringLiteral("Yahoo"), QStringLiteral("Bing")});
    // The separator goes in at index 1, pushing Google, Yahoo and Bing to 2, 3 and 4 so that the
    // indexes match kSearchKeys.
    m_searchPop->insertSeparator(1);
    m_searchPop->setCurrentIndex(0);

    // Below the pages and above them in stacking order: on the Search page the panel
    // reaches under the buttons.
    m_restoreBtn = new QPushButton(QStringLiteral("Restore Defaults"), m_content);
    m_restoreBtn->setObjectName(QStringLiteral("restoreBtn"));
    m_restoreBtn->setGeometry(23, 160, 128, 20);
    m_restoreBtn->setFont(smallSystemFont());
    m_cancelBtn = new QPushButton(QStringLiteral("Cancel"), m_content);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setGeometry(282, 160, 85, 20);
    m_saveBtn = new QPushButton(QStringLiteral("Save"), m_content);
    m_saveBtn->setObjectName(QStringLiteral("saveBtn"));
    m_saveBtn->setGeometry(373, 160, 85, 20);
    // Cancel and Save get 12 point text while Restore Defaults keeps the smaller font.
    for (QPushButton* b : {m_cancelBtn, m_saveBtn}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
    }
    // Return always means Save, whichever button has the focus; Escape is the dialog's reject.
    m_restoreBtn->setAutoDefault(false);
    m_cancelBtn->setAutoDefault(false);
    m_saveBtn->setDefault(true);
    connect(m_restoreBtn, &QPushButton::clicked, this, [this] { restoreBtn_Action(); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { cancelBtn_Action(); });
    connect(m_saveBtn, &QPushButton::clicked, this, [this] { saveBtn_Action(); });

    // Tab order starts with the samples box, then the updates box above it, and ends with the
    // buttons from Save back to Restore Defaults.
    setTabOrder(m_ShowSamplesCheckBox, m_updatesBtn);
    setTabOrder(m_updatesBtn, m_mouseControlBtn);
    setTabOrder(m_mouseControlBtn, m_ApplyAutoAdjustBtn);
    setTabOrder(m_ApplyAutoAdjustBtn, m_AutoResizeBtn);
    setTabOrder(m_AutoResizeBtn, m_saveBtn);
    setTabOrder(m_saveBtn, m_cancelBtn);
    setTabOrder(m_cancelBtn, m_restoreBtn);
}

void PrefsDialog::ShowModal() {
    exec();
}

void PrefsDialog::Event_Open() {
    using namespace GlobalModule;
    m_ShowSamplesCheckBox->setChecked(gPREF_doListSamples);
    m_updatesBtn->setChecked(gPREF_doAutoUpdate);
    m_mouseControlBtn->setChecked(gPREF_doMouseControl);
    m_ApplyAutoAdjustBtn->setChecked(gPREF_doAutoAdjust);
    m_AutoResizeBtn->setChecked(gPREF_AutoResize);
    // The match ignores case and skips the separator entry; a stored search that matches none
    // leaves the pop-up at item 0.
    for (int i = 0; i < int(std::size(kSearchKeys)); ++i)
        if (kSearchKeys[i] &&
            gPREF_searchDomain.compare(QLatin1String(kSearchKeys[i]), Qt::CaseInsensitive) == 0)
            m_searchPop->setCurrentIndex(i);
}

void PrefsDialog::PreferencesToolbar1_Action(QAction* item) {
    // Re-checks the clicked button so the one for the shown page stays pushed even if it was
    // already selected.
    item->setChecked(true);
    if (item->objectName() == QLatin1String("GeneralItem"))
        m_PagePanel1->setCurrentIndex(0);
    else if (item->objectName() == QLatin1String("SearchItem"))
        m_PagePanel1->setCurrentIndex(1);
}

void PrefsDialog::PagePanel1_Change() {
    const bool general = m_PagePanel1->currentIndex() == 0;
    // Example: General puts the buttons at 160 in a window 258 high (62 + 196); Search puts them
    // at 85 in one 182 high (62 + 120).
    const int buttonsTop = general ? 160 : 85;
    const int pageHeight = general ? kGeneralHeight : kSearchHeight;
    for (QPushButton* b : {m_cancelBtn, m_saveBtn, m_restoreBtn})
        b->move(b->x(), buttonsTop);
    // The top edge stays where it is; the window grows or shrinks at the bottom.
    m_content->resize(kWidth, pageHeight);
    setFixedSize(kWidth, kToolbarHeight + pageHeight);
}

void PrefsDialog::saveBtn_Action() {
    using namespace GlobalModule;
    gPREF_doListSamples = m_ShowSamplesCheckBox->isChecked();
    gPREF_doAutoUpdate = m_updatesBtn->isChecked();
    gPREF_doMouseControl = m_mouseControlBtn->isChecked();
    gPREF_doAutoAdjust = m_ApplyAutoAdjustBtn->isChecked();
    gPREF_AutoResize = m_AutoResizeBtn->isChecked();
    // Rows are 64 high when samples are listed and 22 otherwise, applied at once to the main
    // window's list.
    setDefaultRowHeight(MainWindow::instance()->Listbox1(), gPREF_doListSamples ? 64 : 22);
    const int item = m_searchPop->currentIndex();
    // Index -1, for an empty pop-up, and the separator at 1 leave the stored search unchanged.
    if (item >= 0 && item < int(std::size(kSearchKeys)) && kSearchKeys[item])
        gPREF_searchDomain = QLatin1String(kSearchKeys[item]);
    // Set only when Restore Defaults was pressed during this opening of the dialog.
    if (m_defaultsRestored) {
        gPREF_DontShowClassWindow = false;
        gPREF_doQuickStart = true;
    }
    // savePrefs runs before accept, so the preferences are stored before the dialog closes and
    // deletes itself.
    savePrefs();
    accept();
}

void PrefsDialog::cancelBtn_Action() {
    // Nothing from the controls has reached the globals yet, so rejecting discards every change.
    reject();
}

void PrefsDialog::restoreBtn_Action() {
    // The defaults: updates and samples on, the other three off, the default search.
    m_updatesBtn->setChecked(true);
    m_ShowSamplesCheckBox->setChecked(true);
    m_mouseControlBtn->setChecked(false);
    m_ApplyAutoAdjustBtn->setChecked(false);
    m_AutoResizeBtn->setChecked(false);
    m_searchPop->setCurrentIndex(0);
    // Read only by saveBtn_Action; a Cancel after this drops the restored values as well.
    m_defaultsRestored = true;
}
