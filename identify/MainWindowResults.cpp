/*
 * Wires up the main window's results list: its headers, row height, type-ahead keys, column
 * sorting, double-click and context-menu search, plus the Identify button and the selection's id
 * window. Key presses reach Listbox1_KeyDown through an event filter before the tree sees them.
 * Typed text builds up in keyStroke, and KeystrokeTimer restarts on each key. Double-click and
 * "Search Internet" share one path, which looks up the selected font on the font site or a search
 * engine. Previews are looked up by font name in the parallel cellName and cellPic vectors.
 */
#include "app/GlobalModule.h"
#include "app/PrefsDialog.h"
#include "app/ResultsRowHeight.h"
#include "canvas/SelectionRectangle.h"
#include "dialogs/AboutWindow.h"
#include "identify/IdentifyChecks.h"
#include "identify/ResultsList.h"
#include "identify/idWindow.h"
#include "mainwindow/MainWindow.h"
#include "platform/Alert.h"
#include "platform/KeyText.h"
#include "platform/Slider.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Hands the list's key presses to the window's key handler before the list sees them.
class KeyHook : public QObject {
  public:
    // The hook is parented to the list, so it lives as long as the list does.
    KeyHook(QObject* parent, std::function<bool(QKeyEvent*)> handler)
        : QObject(parent), m_handler(std::move(handler)) {}
    // Only key presses go to the handler, and its true return swallows the event; every other
    // event passes on to the list.
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent*>(event));
    }

  private:
    std::function<bool(QKeyEvent*)> m_handler;
};

QTreeWidgetItem* selectedRow(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> rows = list->selectedItems();
    // The first selected item, or null when nothing is selected.
    return rows.isEmpty() ? nullptr : rows.front();
}
} // namespace

void MainWindow::Listbox1_Open() {
    QTreeWidget* list = Listbox1();
    list->setHeaderLabels({QStringLiteral(" Font"), QStringLiteral(" Foundry"), QString()});
    ResultsList::setUp(list);
    // Row height follows the samples preference.
    const int rowHeight = GlobalModule::gPREF_doListSamples ? ResultsList::kRowHeightWithPreviews
                                                            : ResultsList::kRowHeightWithoutPreviews;
    setDefaultRowHeight(list, rowHeight);
    list->installEventFilter(new KeyHook(list, [this](QKeyEvent* e) {
        const QString key = platform::keyText(e);
        // Keys with no text, and lone modifier keys, go straight to the list without touching the
        // type-ahead.
        if (key.isEmpty() || platform::isModifierOnly(e))
            return false;
        Listbox1_KeyDown(key);
        // Typed keys belong to our type-ahead alone; the arrows still move the selection.
        const int code = key.front().unicode();
        // Codes below 32 and platform::keyDelete still reach the list; any other text is consumed
        // here.
        return code >= 32 && code != platform::keyDelete;
    }));
    connect(list->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Listbox1_SortColumn(column); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { Listbox1_DoubleClick(); });
    connect(list, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QMenu menu(Listbox1());
        // A false return, as while a run is working, means no menu is shown at all.
        if (!Listbox1_ConstructContextualMenu(&menu))
            return;
        QAction* chosen = menu.exec(Listbox1()->viewport()->mapToGlobal(at));
        // Listbox1_ContextualMenuAction returns false for every item, so this test opens
        // Preferences exactly when that item was chosen.
        if (chosen && !Listbox1_ContextualMenuAction(chosen->text()) &&
            chosen->text().compare(QLatin1String("Preferences"), Qt::CaseInsensitive) == 0)
            PrefsDialog::instance()->ShowModal();
    });
}

bool MainWindow::Listbox1_KeyDown(const QString& key) {
    const int code = key.isEmpty() ? 0 : key.front().unicode();
    // Up and Down are left out of keyStroke, so they never disturb the typed prefix.
    if (code == platform::keyUp || code == platform::keyDown)
        return false;
    // keyStroke is lowercased and keeps growing across presses.
    keyStroke += key.toLower();
    QTreeWidget* list = Listbox1();
    // An empty list has no row to select.
    if (list->topLevelItemCount() > 0) {
        QStringList names;
        // Ends as the index of the last selected row, or 0 when no row is selected.
        int remembered = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            names << list->topLevelItem(i)->text(0);
            if (list->topLevelItem(i)->isSelected())
                remembered = i;
        }
        const int match = ResultsList::typeAheadMatch(names, keyStroke);
        // When nothing matches (match is -1), the remembered row is selected again and the list is
        // not scrolled.
        QTreeWidgetItem* row = list->topLevelItem(match >= 0 ? match : remembered);
        list->clearSelection();
        list->setCurrentItem(row);
        row->setSelected(true);
        if (match >= 0)
            list->scrollToItem(row, QAbstractItemView::PositionAtTop);
    }
    KeystrokeTimer()->start();
    // Always false: the hook alone decides whether the list sees the key.
    return false;
}

bool MainWindow::Listbox1_SortColumn(int column) {
    // Each row carries its own reference and preview, so they move with it.
    QTreeWidget* list = Listbox1();
    QHeaderView* header = list->header();
    // The order comes from the list's current state. The indicator is set after sorting, so the
    // header agrees with the items.
    const Qt::SortOrder order = ResultsList::nextSortOrder(list, column);
    header->setSortIndicatorShown(true);
    list->sortItems(column, order);
    header->setSortIndicator(column, order);
    return false;
}

bool MainWindow::Listbox1_ConstructContextualMenu(QMenu* base) {
    if (isWorking)
        return false;
    base->addAction(QStringLiteral("About Glyphscout"));
    base->addSeparator();
    base->addAction(QStringLiteral("Search Internet"));
    base->addSeparator();
    base->addAction(QStringLiteral("Preferences"));
    return true;
}

bool MainWindow::Listbox1_ContextualMenuAction(const QString& item) {
    if (item.compare(QLatin1String("About Glyphscout"), Qt::CaseInsensitive) == 0)
        AboutWindow::instance()->show();
    else if (item.compare(QLatin1String("Search Internet"), Qt::CaseInsensitive) == 0)
        Listbox1_DoubleClick();
    // Always false, which lets the caller handle "Preferences" itself.
    return false;
}

void MainWindow::Listbox1_DoubleClick() {
    // No row selected (or none at all): nothing to look up.
    const QTreeWidgetItem* row = selectedRow(Listbox1());
    if (!row)
        return;
    const QString name = row->text(0);
    // May be empty, and then only a search-engine URL remains.
    const QString address =
        ResultsList::siteSearchURL(GlobalModule::gPREF_GSaddress, ResultsList::reference(row), name);
    // Without the font site's address only a search engine can look the font up.
    if (address.isEmpty() &&
        GlobalModule::engineSearchURL(GlobalModule::gPREF_searchDomain, name, {}).isEmpty()) {
        platform::beep();
        return;
    }
    GlobalModule::searchInternet(name, address);
}

platform::PicturePtr MainWindow::getCellPic(const QString& name) {
    // Only the length of the shorter vector is searched. The first case-insensitive name match
    // wins, so two fonts with one name both get the first picture. Returns null when no name
    // matches.
    for (size_t i = 0; i < cellName.size() && i < cellPic.size(); ++i)
        if (cellName[i].compare(name, Qt::CaseInsensitive) == 0)
            return cellPic[i];
    return nullptr;
}

void MainWindow::IdentifyButton_Action() {
    // The stop flag is cleared on every press; only the Cancel caption sets it, and fetchPage and
    // waitFor check that flag.
    GlobalModule::gKillThread = false;
    const QString caption = IdentifyButton()->text();
    // The button's caption chooses the action; any other caption does nothing.
    if (caption.compare(QLatin1String("Identify Font"), Qt::CaseInsensitive) == 0) {
        IdentifyChecks::identifyFont(*this);
    } else if (caption.compare(QLatin1String("Open Picture"), Qt::CaseInsensitive) == 0) {
        openImageFile();
    } else if (caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0) {
        GlobalModule::gKillThread = true;
        IdentifyButton()->setText(QStringLiteral("Identify Font"));
        IdentifyButton()->setProperty("cancel", false);
    }
}

void MainWindow::showIDwindow(int) {
    // No dialog opens without a valid current selection index.
    if (theCurrentRect < 0 || theCurrentRect >= int(selRects.size()))
        return;
    idWindow* dialog = idWindow::instance();
    // The slider value over 100 is the zoom, so 150 gives 1.5. The dialog's position is derived
    // from that zoom, the window's top-left corner and the current selection rectangle.
    dialog->move(IdentifyChecks::idWindowPosition(geometry().topLeft(), scaleSlider()->value() / 100.0,
                                                  *selRects[size_t(theCurrentRect)]));
    dialog->ShowModal();
    // A closed dialog is gone: the next one starts with an empty field.
    delete dialog;
}
