/*
 * Tests the results list in two ways: through pure helpers (siteSearchURL, previewPlace) and
 * through the window's own list, using the FrontEnd fixture. Rows come from ResultsList::addRow.
 * The tests cover sorting by heading and by clicks, the striped drawing, the type-ahead buffer
 * with its timer, and opening the site search from a double-click or the context menu. SetUp puts
 * the preferences into a known state and installs a resolver that returns each host unchanged;
 * TearDown removes it again. Opened addresses and beeps are recorded in rec rather than acted on.
 */
#include "identify/ResultsList.h"
#include "platform/System.h"
#include "tests/identify/FrontEndFixture.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using testsupport::FrontEnd;

namespace {

// Each row gets a solid colour, so its preview can be told apart after sorting.
platform::PicturePtr swatch(QColor c, int width = 40, int height = 30) {
    auto p = platform::Picture::create(width, height);
    p->image().fill(c);
    return p;
}

class ResultsListTest : public FrontEnd {
  protected:
    void SetUp() override {
        FrontEnd::SetUp();
        list = w->Listbox1();
        // The list and the keystroke buffer are emptied, so rows and typed keys from earlier tests
        // do not carry over.
        list->clear();
        list->setEnabled(true);
        w->keyStroke.clear();
        GlobalModule::gPREF_doListSamples = true;
        // A row height of 64 is what the preview-place and drawing tests count on.
        setDefaultRowHeight(list, 64); // as the preferences set it
        GlobalModule::gPREF_searchDomain = "default";
        // The double-click and menu tests expect addresses built on this base.
        GlobalModule::gPREF_GSaddress = "http://127.0.0.1:8/fonts/show";
        // Every host resolves to itself: the site counts as reachable.
        platform::setResolverForTesting([](const QString& host) { return host; });
    }
    void TearDown() override {
        // An empty function removes the resolver set in SetUp.
        platform::setResolverForTesting({});
        list->clearSelection();
        FrontEnd::TearDown();
    }
    QTreeWidgetItem* row(const QString& name, const QString& ref = "r", platform::PicturePtr pic = nullptr) {
        // The foundry is derived from the name, so text(1) shows whether a row's cells stayed
        // together after a sort. A null pic gives a null QImage.
        return ResultsList::addRow(list, name, "Foundry of " + name, ref, pic ? pic->composed() : QImage());
    }
    QString selectedName() const {
        const auto rows = list->selectedItems();
        return rows.isEmpty() ? QString() : rows.front()->text(0);
    }
    void type(const QString& keys) {
        for (const QChar c : keys)
            QTest::keyClick(list, c.toLatin1());
    }
    QTreeWidget* list = nullptr;
};

} // namespace

TEST(ResultsAddress, SiteSearchEncodesReferenceAndName) {
    struct Row {
        const char* rule;
        QString site, ref, name, url;
    } rows[] = {
        {"plain values", "http://fonts.test/show", "A12", "Futura",
         "http://fonts.test/show?ref=A12&name=Futura"},
        {"a blank stays inside the name", "https://fonts.test/show", "7", "Futura Book",
         "https://fonts.test/show?ref=7&name=Futura%20Book"},
        {"& and # cannot end the value", "http://fonts.test/show", "a&b=c", "Bodoni #2",
         "http://fonts.test/show?ref=a%26b%3Dc&name=Bodoni%20%232"},
        {"letters beyond ASCII as UTF-8", "http://fonts.test/show", "1", "Caf\u00e9",
         "http://fonts.test/show?ref=1&name=Caf%C3%A9"},
        {"no site address yet gives none", "", "1", "Futura", ""},
        {"a site that is not http or https gives none", "file:///etc/passwd", "1", "Futura", ""},
        {"javascript gives none", "javascript:alert(1)", "1", "Futura", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(ResultsList::siteSearchURL(row.site, row.ref, row.name), row.url);
    }
}

TEST(ResultsPreview, PictureCentredAndNameIndented) {
    // A 40 x 30 picture in a row 64 high sits at y = (64 - 30) / 2 = 17. A height of 31 gives 33 /
    // 2, which rounds down to 16.
    const ResultsList::PreviewPlace p = ResultsList::previewPlace(QSize(40, 30), 64);
    EXPECT_EQ(p.picture, QPoint(5, 17));
    EXPECT_EQ(p.textIndent, 52);
    EXPECT_EQ(ResultsList::previewPlace(QSize(40, 31), 64).picture, QPoint(5, 16));
}

// The two Bodoni rows differ only by reference, so the preview must travel with its row, not be
// found by its name.
TEST_F(ResultsListTest, RowsKeepTheirOwnPictureAfterSortingAndWithSameNames) {
    row("Bodoni", "b1", swatch(Qt::red));
    row("Arial", "a1", swatch(Qt::green));
    row("Bodoni", "b2", swatch(Qt::blue)); // a second font of the same name
    row("Caslon", "c1", nullptr);
    w->Listbox1_SortColumn(0);
    ASSERT_EQ(list->topLevelItem(0)->text(0), "Arial");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = list->topLevelItem(i);
        const QImage pic = ResultsList::preview(r);
        const QString ref = ResultsList::reference(r);
        SCOPED_TRACE(ref.toStdString());
        if (ref == "c1")
            EXPECT_TRUE(pic.isNull());
        else
            EXPECT_EQ(pic.pixelColor(1, 1), ref == "a1"   ? QColor(Qt::green)
                                            : ref == "b1" ? QColor(Qt::red)
                                                          : QColor(Qt::blue));
        EXPECT_EQ(r->text(1), "Foundry of " + r->text(0));
    }
    // The foundry heading sorts by the foundry, the second click the other way.
    w->Listbox1_SortColumn(1);
    // The second click reverses the order. "Foundry of Caslon" sorts last going up, so it comes
    // first going down.
    w->Listbox1_SortColumn(1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Caslon");
}

// Clicks through the real heading, where Qt turns its own arrow before it reports the click.
class HeadingClicks : public ResultsListTest {
  protected:
    void SetUp() override {
        ResultsListTest::SetUp();
        list->resize(500, 300);
        // Processing events lays out the header before the section positions are read.
        QApplication::processEvents();
    }
    void clickHeading(int column) {
        QHeaderView* header = list->header();
        // The click lands in the middle of the section, away from its edges, where a click could
        // be taken for a resize.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    QStringList names() const {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n << list->topLevelItem(i)->text(0);
        return n;
    }
};

// By foundry, going up: Adobe (Bodoni), Linotype (Arial), Monotype (Caslon). A click on another
// heading always starts going up again.
TEST_F(HeadingClicks, EachClickOnTheSameHeadingReversesAndAnotherStartsFromAToZ) {
    ResultsList::addRow(list, "Bodoni", "Adobe", "b", QImage());
    ResultsList::addRow(list, "Caslon", "Monotype", "c", QImage());
    ResultsList::addRow(list, "Arial", "Linotype", "a", QImage());
    const QStringList az{"Arial", "Bodoni", "Caslon"}, za{"Caslon", "Bodoni", "Arial"};
    struct Click {
        int column;
        QStringList rows;
        Qt::SortOrder arrow;
    } clicks[] = {
        {0, az, Qt::AscendingOrder},
        {0, za, Qt::DescendingOrder},
        {0, az, Qt::AscendingOrder},
        {1, {"Bodoni", "Arial", "Caslon"}, Qt::AscendingOrder}, // by foundry
        {1, {"Caslon", "Arial", "Bodoni"}, Qt::DescendingOrder},
        {0, az, Qt::AscendingOrder},
        {0, za, Qt::DescendingOrder},
    };
    int n = 0;
    for (const Click& c : clicks) {
        SCOPED_TRACE(++n);
        clickHeading(c.column);
        EXPECT_EQ(names(), c.rows);
        EXPECT_TRUE(list->header()->isSortIndicatorShown());
        EXPECT_EQ(list->header()->sortIndicatorSection(), c.column);
        EXPECT_EQ(list->header()->sortIndicatorOrder(), c.arrow);
    }
}

TEST_F(HeadingClicks, ANewIdentificationDropsTheArrowAndTheOrder) {
    ResultsList::addRow(list, "Arial", "Linotype", "a", QImage());
    ResultsList::addRow(list, "Bodoni", "Adobe", "b", QImage());
    clickHeading(0);
    clickHeading(0);
    // Two clicks on Font leave the rows sorted from Z to A.
    ASSERT_EQ(names(), (QStringList{"Bodoni", "Arial"}));
    add(10, 10, 40, 40, "a");
    w->IdentifyButton()->setText("Identify Font");
    w->IdentifyButton()->click();
    ASSERT_EQ(list->topLevelItemCount(), 0) << "the run started";
    EXPECT_FALSE(list->header()->isSortIndicatorShown()) << "rows arrive in reply order";
    // The new rows are added only after the run is idle, so the run cannot clear them.
    waitIdle();
    // The rows of the new reply, and the first Font click sorts them from A to Z.
    ResultsList::addRow(list, "Bodoni", "Adobe", "b", QImage());
    ResultsList::addRow(list, "Arial", "Linotype", "a", QImage());
    clickHeading(0);
    EXPECT_EQ(names(), (QStringList{"Arial", "Bodoni"}));
}

TEST_F(ResultsListTest, TheEmptyPartGoesOnStripingRowByRow) {
    row("Arial", "a");
    list->resize(400, 400);
    QApplication::processEvents();
    // h is one row's height; the empty part below the rows is checked band by band at that pitch.
    const int h = list->visualItemRect(list->topLevelItem(0)).height();
    const QImage shot = list->viewport()->grab().toImage();
    ASSERT_GT(shot.height(), 4 * h);
    const QColor stripe(236, 243, 254);
    for (int r = 1; r < 4; ++r) {
        SCOPED_TRACE(r);
        // Row 0 is striped, so with r = 1 and r = 3 the band is white and with r = 2 it is
        // striped, near both its top and its bottom.
        EXPECT_EQ(shot.pixelColor(300, r * h + 2), r % 2 ? QColor(Qt::white) : stripe);
        EXPECT_EQ(shot.pixelColor(300, r * h + h - 2), r % 2 ? QColor(Qt::white) : stripe);
    }
    list->clear();
    const QImage empty = list->viewport()->grab().toImage();
    EXPECT_EQ(empty.pixelColor(300, 2), stripe);
    EXPECT_EQ(empty.pixelColor(300, h + 2), QColor(Qt::white)) << "an empty list is striped too";
}

TEST_F(ResultsListTest, StripesPreviewsAndRowHeightAsDrawn) {
    row("Arial", "a", swatch(Qt::red));
    row("Bodoni", "b", swatch(Qt::red));
    list->resize(400, 300);
    QApplication::processEvents();
    const int h = list->visualItemRect(list->topLevelItem(0)).height();
    EXPECT_EQ(h, 64);
    const QImage shot = list->viewport()->grab().toImage();
    const QColor stripe(236, 243, 254);
    EXPECT_EQ(shot.pixelColor(300, 2), stripe);                   // row 0
    EXPECT_EQ(shot.pixelColor(300, h + 2), QColor(Qt::white));    // row 1
    EXPECT_EQ(shot.pixelColor(300, 2 * h + 2), stripe);           // the empty part goes on striping
    // The swatch is 40 x 30 placed at (5, 17), so (25, 32) is its centre.
    EXPECT_EQ(shot.pixelColor(5 + 20, 17 + 15), QColor(Qt::red)); // preview at (5, 17) in its row
    list->topLevelItem(0)->setSelected(true);
    const QImage selected = list->viewport()->grab().toImage();
    // The selection colour replaces the stripe in a selected row.
    EXPECT_NE(selected.pixelColor(300, 2), stripe);
}

TEST_F(ResultsListTest, TypeAheadFindsAndScrollsAndForgets) {
    row("Arial");
    row("Baskerville");
    row("Bauhaus");
    row("ARIAL BOLD");
    struct Step {
        const char* rule;
        QString keys;
        bool expire;
        QString selected;
    } steps[] = {
        {"b finds Baskerville", "b", false, "Baskerville"},
        {"ba keeps it", "a", false, "Baskerville"},
        {"bau moves on to Bauhaus", "u", false, "Bauhaus"},
        {"no match keeps the row selected", "x", false, "Bauhaus"},
        {"after a second the buffer starts again", "a", true, "Arial"},
        {"case ignored on both sides", "arial b", true, "ARIAL BOLD"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rule);
        if (s.expire)
            w->KeystrokeTimer_Action();
        type(s.keys);
        EXPECT_EQ(selectedName(), s.selected);
        // Each key starts the timer again.
        EXPECT_TRUE(w->KeystrokeTimer()->isActive());
    }
    // The arrows move the selection as the list does and leave the buffer alone.
    const QString buffer = w->keyStroke;
    // Row 1 is Baskerville, so Down moves the selection to Bauhaus.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(selectedName(), "Bauhaus");
    EXPECT_EQ(w->keyStroke, buffer);
}

TEST_F(ResultsListTest, TypeAheadWithoutMatchOrRowsDoesNoHarm) {
    type("z");
    EXPECT_EQ(selectedName(), ""); // an empty list
    row("Arial");
    row("Bodoni");
    w->KeystrokeTimer_Action();
    type("x");
    // When nothing matches and no row is selected, the first row is selected.
    EXPECT_EQ(selectedName(), "Arial"); // nothing selected: the first row
}

TEST_F(ResultsListTest, DoubleClickOpensTheEncodedSiteAddress) {
    row("Futura Book", "F&7");
    QTreeWidgetItem* r = row("Bodoni #2", "b2");
    // No selected row: nothing happens.
    w->Listbox1_DoubleClick();
    EXPECT_TRUE(rec->opened.empty());
    QApplication::processEvents();
    const QPoint at = list->visualItemRect(r).center();
    // The single click selects the row, which the double-click then opens.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0].toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8/fonts/show?ref=b2&name=Bodoni%20%232");
    // Decoded, the query shows the blank and the # as typed.
    EXPECT_EQ(rec->opened[0].query(QUrl::FullyDecoded), "ref=b2&name=Bodoni #2");
}

TEST_F(ResultsListTest, ContextMenuItemsAndSearchInternet) {
    QMenu menu;
    ASSERT_TRUE(w->Listbox1_ConstructContextualMenu(&menu));
    QStringList items;
    for (QAction* a : menu.actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"About Glyphscout", "-", "Search Internet", "-", "Preferences"}));

    // With no row selected "Search Internet" does nothing.
    row("Futura Book", "7");
    // With no selected row, the action reports false.
    EXPECT_FALSE(w->Listbox1_ContextualMenuAction("Search Internet"));
    EXPECT_TRUE(rec->opened.empty());
    list->topLevelItem(0)->setSelected(true);
    // The lower-case action name still works, so names are matched whatever their case.
    w->Listbox1_ContextualMenuAction("search internet");
    ASSERT_EQ(rec->opened.size(), 1u);
    EXPECT_EQ(rec->opened[0].toString(QUrl::FullyEncoded),
              "http://127.0.0.1:8/fonts/show?ref=7&name=Futura%20Book");

    // A search engine gets the name with a plus for the blank.
    GlobalModule::gPREF_searchDomain = "google";
    w->Listbox1_DoubleClick();
    ASSERT_EQ(rec->opened.size(), 2u);
    // A search engine gets the blank as a plus, inside its own query text.
    EXPECT_TRUE(rec->opened[1].toString().contains("download+Futura+Book+Font"));

    // Without a web address for the site the default search beeps instead.
    GlobalModule::gPREF_searchDomain = "default";
    // An ftp address is neither http nor https, so siteSearchURL gives none and the list beeps.
    GlobalModule::gPREF_GSaddress = "ftp://127.0.0.1/fonts";
    w->Listbox1_DoubleClick();
    EXPECT_EQ(rec->opened.size(), 2u);
    EXPECT_EQ(rec->beeps, 1);

    // While an identification runs the list offers no menu.
    w->isWorking = true;
    QMenu none;
    EXPECT_FALSE(w->Listbox1_ConstructContextualMenu(&none));
    EXPECT_TRUE(none.actions().isEmpty());
    w->isWorking = false;
}
