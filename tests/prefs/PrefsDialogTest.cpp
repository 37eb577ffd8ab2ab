/*
 * Drives the PrefsDialog window against the preference globals and the preferences file provided
 * by PrefsFixture. The PrefsWindow fixture first stores settings unlike the defaults and saves
 * them, keeping the saved bytes so fileUnchanged can show whether Cancel, Escape or Restore
 * Defaults wrote anything. Tests get the window from PrefsDialog::instance, change its controls,
 * press Save, Cancel or Restore Defaults by click or key, and compare the globals, the decoded
 * file and the window's page, size and button positions. A closed window is destroyed through
 * deferred deletion, so tests flush those events before checking PrefsDialog::existing.
 */
#include "tests/prefs/PrefsFixture.h"

#include "app/GlobalModule.h"
#include "app/PreferencesToolbar.h"
#include "app/PrefsDialog.h"
#include "mainwindow/MainWindow.h"
#include "platform/Desktop.h"
#include "resources/Resources.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace gm = GlobalModule;

namespace {

// Settings unlike the defaults, so that every control shows which global it came from.
void storeCustomSettings() {
    gm::gPREF_doListSamples = false;
    gm::gPREF_doAutoUpdate = true;
    gm::gPREF_doMouseControl = true;
    gm::gPREF_doAutoAdjust = false;
    gm::gPREF_AutoResize = true;
    // yahoo is item 3 of the search pop-up, which the first dialog test checks.
    gm::gPREF_searchDomain = "yahoo";
    gm::gPREF_showChips = false;
    gm::gPREF_DontShowClassWindow = true;
    gm::gPREF_doQuickStart = false;
}

// The globals the window can change, compared member by member through the defaulted operator==.
struct Snapshot {
    bool samples, update, mouse, adjust, resize, chips, classWindow, quickStart;
    QString search;
    bool operator==(const Snapshot&) const = default;
};

Snapshot globals() {
    return {gm::gPREF_doListSamples,       gm::gPREF_doAutoUpdate, gm::gPREF_doMouseControl,
            gm::gPREF_doAutoAdjust,        gm::gPREF_AutoResize,   gm::gPREF_showChips,
            gm::gPREF_DontShowClassWindow, gm::gPREF_doQuickStart, gm::gPREF_searchDomain};
}

// Runs pending deferred deletions now, so a window scheduled for deletion when it closed is gone
// before PrefsDialog::existing is checked.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tool button the toolbar made for a page action, so QTest can click it as a user would.
QToolButton* buttonOf(PrefsDialog* d, QAction* item) {
    return qobject_cast<QToolButton*>(d->PreferencesToolbar1()->widgetForAction(item));
}

} // namespace

class PrefsWindow : public PrefsFixture {
  protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // The file saved here holds the custom settings, and its bytes are kept so later checks
        // can tell whether the dialog wrote to disk.
        storeCustomSettings();
        gm::savePrefs();
        m_stored = readFile(dataFile());
        ASSERT_FALSE(m_stored.isEmpty());
    }
    void TearDown() override {
        // Destroys any window a test left open, so each test's instance() builds a new one.
        delete PrefsDialog::existing();
        PrefsFixture::TearDown();
    }
    bool fileUnchanged() const { return readFile(dataFile()) == m_stored; }

  private:
    QByteArray m_stored;
};

TEST_F(PrefsWindow, OpensOnTheGeneralPageShowingTheGlobals) {
    PrefsDialog* d = PrefsDialog::instance();
    EXPECT_EQ(d->windowTitle(), "Glyphscout Preferences");
    // 473 wide; the height is 62 plus the General page's 196, against 62 plus 120 on the Search
    // page.
    EXPECT_EQ(d->size(), QSize(473, 62 + 196));
    EXPECT_EQ(d->PagePanel1()->currentIndex(), 0);
    EXPECT_TRUE(d->PreferencesToolbar1()->GeneralItem->isChecked());
    EXPECT_FALSE(d->PreferencesToolbar1()->SearchItem->isChecked());
    EXPECT_FALSE(d->ShowSamplesCheckBox()->isChecked());
    EXPECT_TRUE(d->updatesBtn()->isChecked());
    EXPECT_TRUE(d->mouseControlBtn()->isChecked());
    EXPECT_FALSE(d->ApplyAutoAdjustBtn()->isChecked());
    EXPECT_TRUE(d->AutoResizeBtn()->isChecked());
    // Five items: yahoo is item 3 and Bing item 4.
    EXPECT_EQ(d->searchPop()->currentIndex(), 3);
    EXPECT_EQ(d->searchPop()->count(), 5);
    EXPECT_EQ(d->searchPop()->itemText(4), "Bing");
}

// The search key chooses the pop-up item; Save turns the item back into a key.
struct SearchCase {
    const char* name;
    const char* stored;
    int item;   // chosen when the window opens
    int choose; // chosen before Save
    const char* saved;
};

class PrefsWindowSearch : public PrefsWindow, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(PrefsWindowSearch, MapsKeysToItemsAndBack) {
    const SearchCase& c = GetParam();
    // The key is set before instance(), because the pop-up takes its item from the global when the
    // window is built.
    gm::gPREF_searchDomain = c.stored;
    PrefsDialog* d = PrefsDialog::instance();
    EXPECT_EQ(d->searchPop()->currentIndex(), c.item);
    d->searchPop()->setCurrentIndex(c.choose);
    d->saveBtn_Action();
    EXPECT_EQ(gm::gPREF_searchDomain, c.saved);
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).searchDomain, c.saved);
}

// Item 0 is shown for "default" and for unknown keys and saves "default"; "Google" matches item 2
// and saves as "google"; choosing item 1, a separator, or no item (-1) keeps the stored key.
INSTANTIATE_TEST_SUITE_P(Keys, PrefsWindowSearch,
                         ::testing::Values(SearchCase{"Bing", "bing", 4, 4, "bing"},
                                           SearchCase{"KeysIgnoreCase", "Google", 2, 2, "google"},
                                           SearchCase{"DefaultToYahoo", "default", 0, 3, "yahoo"},
                                           SearchCase{"UnknownKeySavesDefault", "altavista", 0, 0, "default"},
                                           SearchCase{"SeparatorKeepsTheKey", "yahoo", 3, 1, "yahoo"},
                                           SearchCase{"NoItemKeepsTheKey", "bing", 4, -1, "bing"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsWindow, SwitchingPagesMovesTheButtonsAndResizesTheWindow) {
    PrefsDialog* d = PrefsDialog::instance();
    // Shown so the window has a real position to compare and its buttons count as visible.
    d->show();
    const QPoint topLeft = d->pos();

    QTest::mouseClick(buttonOf(d, d->PreferencesToolbar1()->SearchItem), Qt::LeftButton);
    EXPECT_EQ(d->PagePanel1()->currentIndex(), 1);
    EXPECT_TRUE(d->PreferencesToolbar1()->SearchItem->isChecked());
    EXPECT_FALSE(d->PreferencesToolbar1()->GeneralItem->isChecked());
    EXPECT_EQ(d->size(), QSize(473, 62 + 120));
    // Cancel, Save and Restore Defaults move with the page height: y 85 on Search, 160 on General.
    for (QPushButton* b : {d->cancelBtn(), d->saveBtn(), d->restoreBtn()})
        EXPECT_EQ(b->y(), 85) << b->objectName().toStdString();
    EXPECT_TRUE(d->saveBtn()->isVisible());
    EXPECT_EQ(d->pos(), topLeft) << "the top edge stays";

    QTest::mouseClick(buttonOf(d, d->PreferencesToolbar1()->GeneralItem), Qt::LeftButton);
    EXPECT_EQ(d->PagePanel1()->currentIndex(), 0);
    EXPECT_EQ(d->size(), QSize(473, 62 + 196));
    for (QPushButton* b : {d->cancelBtn(), d->saveBtn(), d->restoreBtn()})
        EXPECT_EQ(b->y(), 160) << b->objectName().toStdString();
}

// Save stores the check boxes and sets the results list's row height.
class PrefsWindowSave : public PrefsWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(PrefsWindowSave, StoresTheControlsAndSetsTheRowHeight) {
    const bool samples = GetParam();
    QTreeWidget* list = MainWindow::instance()->Listbox1();
    list->clear();
    // One row gives sizeHintForRow(0) an item to measure; it is deleted at the end.
    auto* row = new QTreeWidgetItem(list, {"Font", "Foundry"});

    PrefsDialog* d = PrefsDialog::instance();
    d->ShowSamplesCheckBox()->setChecked(samples);
    d->updatesBtn()->setChecked(false);
    d->mouseControlBtn()->setChecked(false);
    d->ApplyAutoAdjustBtn()->setChecked(true);
    d->AutoResizeBtn()->setChecked(false);
    // Clicking the real button also checks that it is connected to the save action.
    QTest::mouseClick(d->saveBtn(), Qt::LeftButton);

    EXPECT_EQ(gm::gPREF_doListSamples, samples);
    EXPECT_FALSE(gm::gPREF_doAutoUpdate);
    EXPECT_FALSE(gm::gPREF_doMouseControl);
    EXPECT_TRUE(gm::gPREF_doAutoAdjust);
    EXPECT_FALSE(gm::gPREF_AutoResize);
    // Setup stored doQuickStart off, and Save alone does not change it.
    EXPECT_FALSE(gm::gPREF_doQuickStart) << "untouched without Restore Defaults";
    const PreferencesFile::Fields onDisk = PreferencesFile::decode(readFile(dataFile()));
    EXPECT_EQ(onDisk.doListSamples, samples);
    EXPECT_FALSE(onDisk.doAutoUpdate);
    EXPECT_TRUE(onDisk.doAutoAdjust);
    const int height = samples ? 64 : 22;
    EXPECT_EQ(list->property("defaultRowHeight").toInt(), height);
    // Polishing applies the row height to the view, so the size hint reflects it.
    list->ensurePolished();
    EXPECT_EQ(list->sizeHintForRow(0), height);
    delete row;
}

INSTANTIATE_TEST_SUITE_P(Samples, PrefsWindowSave, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SamplesOn" : "SamplesOff"; });

TEST_F(PrefsWindow, CancelStoresNothing) {
    const Snapshot before = globals();
    PrefsDialog* d = PrefsDialog::instance();
    d->ShowSamplesCheckBox()->setChecked(true);
    d->searchPop()->setCurrentIndex(4);
    QTest::mouseClick(d->cancelBtn(), Qt::LeftButton);

    EXPECT_EQ(globals(), before);
    EXPECT_TRUE(fileUnchanged());
}

TEST_F(PrefsWindow, RestoreDefaultsChangesOnlyTheControlsUntilSave) {
    const Snapshot before = globals();
    PrefsDialog* d = PrefsDialog::instance();
    d->restoreBtn()->click();

    EXPECT_TRUE(d->updatesBtn()->isChecked());
    EXPECT_TRUE(d->ShowSamplesCheckBox()->isChecked());
    EXPECT_FALSE(d->mouseControlBtn()->isChecked());
    EXPECT_FALSE(d->ApplyAutoAdjustBtn()->isChecked());
    EXPECT_FALSE(d->AutoResizeBtn()->isChecked());
    EXPECT_EQ(d->searchPop()->currentIndex(), 0);
    // Flushes deletions, so a window that Restore Defaults had closed would already be gone.
    processDeletes();
    EXPECT_EQ(PrefsDialog::existing(), d) << "the window stays open";
    EXPECT_EQ(globals(), before) << "nothing changes before Save";

    d->cancelBtn()->click();
    EXPECT_EQ(globals(), before) << "a Cancel after Restore Defaults keeps every stored setting";
    EXPECT_TRUE(fileUnchanged());
}

TEST_F(PrefsWindow, RestoreDefaultsThenSaveStoresTheDefaults) {
    PrefsDialog* d = PrefsDialog::instance();
    d->restoreBtn()->click();
    d->saveBtn()->click();

    EXPECT_TRUE(gm::gPREF_doListSamples);
    EXPECT_TRUE(gm::gPREF_doAutoUpdate);
    EXPECT_FALSE(gm::gPREF_doMouseControl);
    EXPECT_FALSE(gm::gPREF_AutoResize);
    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_TRUE(gm::gPREF_doQuickStart);
    EXPECT_FALSE(gm::gPREF_DontShowClassWindow);
    // showChips keeps the false stored in setup; Restore Defaults leaves it alone.
    EXPECT_FALSE(gm::gPREF_showChips) << "not a setting of this window";
    const PreferencesFile::Fields onDisk = PreferencesFile::decode(readFile(dataFile()));
    EXPECT_TRUE(onDisk.doQuickStart);
    EXPECT_FALSE(onDisk.DontShowClassWindow);
    EXPECT_EQ(onDisk.searchDomain, "default");
}

// Return presses Save, Escape presses Cancel.
struct KeyCase {
    const char* name;
    Qt::Key key;
    bool saves;
};

class PrefsWindowKeys : public PrefsWindow, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PrefsWindowKeys, TheKeyPressesItsButton) {
    PrefsDialog* d = PrefsDialog::instance();
    d->show();
    // With focus on a check box, the key must still reach the default or cancel button.
    d->mouseControlBtn()->setFocus();
    d->mouseControlBtn()->setChecked(false);
    QTest::keyClick(d->mouseControlBtn(), GetParam().key);

    // The box was turned off just before the key; only a save copies that into the global, which
    // setup left on.
    EXPECT_EQ(gm::gPREF_doMouseControl, !GetParam().saves);
    EXPECT_EQ(fileUnchanged(), !GetParam().saves);
    processDeletes();
    EXPECT_EQ(PrefsDialog::existing(), nullptr) << "the window closed";
}

INSTANTIATE_TEST_SUITE_P(Keys, PrefsWindowKeys,
                         ::testing::Values(KeyCase{"Return", Qt::Key_Return, true},
                                           KeyCase{"Enter", Qt::Key_Enter, true},
                                           KeyCase{"Escape", Qt::Key_Escape, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsWindow, AClosedWindowIsBuiltAfreshOnTheGeneralPage) {
    // The user switches to Search and saves from the modal window.
    QTimer::singleShot(0, [] {
        PrefsDialog* d = PrefsDialog::existing();
        QTest::mouseClick(buttonOf(d, d->PreferencesToolbar1()->SearchItem), Qt::LeftButton);
        d->searchPop()->setCurrentIndex(2);
        d->saveBtn()->click();
    });
    QPointer<PrefsDialog> first = PrefsDialog::instance();
    // Returns once Save has closed the window.
    first->ShowModal();
    processDeletes();
    // The QPointer turns null once the deferred delete has destroyed the first window.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(gm::gPREF_searchDomain, "google");

    PrefsDialog* again = PrefsDialog::instance();
    EXPECT_EQ(again->PagePanel1()->currentIndex(), 0);
    EXPECT_TRUE(again->PreferencesToolbar1()->GeneralItem->isChecked());
    EXPECT_EQ(again->size(), QSize(473, 62 + 196));
    // Item 2 is google, the key just saved, which the new window reads from the global.
    EXPECT_EQ(again->searchPop()->currentIndex(), 2);
}

TEST_F(PrefsWindow, ToolbarIconsComeFromTheBundleAndAreOptional) {
    Resources::resetForTesting(); // the fixture's program folder has no bundle pictures
    {
        PrefsDialog* d = PrefsDialog::instance();
        EXPECT_TRUE(d->PreferencesToolbar1()->GeneralItem->icon().isNull());
        EXPECT_EQ(d->PreferencesToolbar1()->GeneralItem->text(), "General");
        EXPECT_EQ(d->PreferencesToolbar1()->SearchItem->text(), "Search");
        // Deleted so the next instance() builds a window that picks up the bundle's pictures.
        delete d;
    }
    // Pointing the executable at the built program lets Resources find the bundle's pictures after
    // the reset.
    platform::setExecutableFileForTesting(GS_EXECUTABLE);
    Resources::resetForTesting();
    PrefsDialog* d = PrefsDialog::instance();
    ASSERT_TRUE(Resources::general()) << "the bundle's picture";
    EXPECT_FALSE(d->PreferencesToolbar1()->GeneralItem->icon().isNull());
    EXPECT_FALSE(d->PreferencesToolbar1()->SearchItem->icon().isNull());
    // Clears the loaded pictures before the next test.
    Resources::resetForTesting();
}
