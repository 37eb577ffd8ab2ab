/*
 * Exercises the SelectionSet free functions over Selections and Guides: record defaults, guide
 * orientation, point hit tests for rectangles, handles and guides, rubber-band selection, and the
 * deletion round trip. Rectangles are built through testsupport::makeSelection. Hit tests take a
 * factor and test against the rectangle multiplied by it, with strict borders. deleteSelected
 * turns each selected record into a 20-number group and removes it. restoreDeleted reads those
 * groups back, taking whole words from the optional character list and only a single code
 * otherwise.
 */
#include "canvas/SelectionSet.h"

#include "tests/support/Selections.h"

#include <gtest/gtest.h>

using namespace SelectionSet;

namespace {

// Passes an empty fourth argument to makeSelection; selected defaults to false so only the tests
// that need a flag set it.
std::shared_ptr<selectionRectangle> rect(double x, double y, int w, int h, bool selected = false) {
    return testsupport::makeSelection(x, y, w, h, {}, selected);
}

// Snapshots the flags in container order so a whole expected vector can be compared at once.
std::vector<bool> selectedFlags(const Selections& rects) {
    std::vector<bool> flags;
    for (const auto& r : rects)
        flags.push_back(r->selected);
    return flags;
}

// The icon size passed to inHandle and warningIconRect. An empty QSize means no warning spot at
// all.
const QSize kIcon(16, 16);

} // namespace

// A default record holds zero geometry, an empty character, black for both colours and every flag
// false.
TEST(SelectionRecords, NewRecordsHoldZeroEverywhere) {
    const selectionRectangle r;
    EXPECT_EQ(r.selRectX, 0.0);
    EXPECT_EQ(r.selRectWidth, 0);
    EXPECT_TRUE(r.character.isEmpty());
    EXPECT_EQ(r.foregroundColor, QColor(0, 0, 0));
    EXPECT_EQ(r.backgroundColor, QColor(0, 0, 0));
    EXPECT_FALSE(r.selected || r.colorsLocked || r.isAutoSelect || r.colorProblem);
    EXPECT_EQ(r.matchPercent, 0.0);
}

// Orientation is fixed by the constructor used, not inferred from the position. A vertical guide
// at column 0 must not read as horizontal.
TEST(SelectionRecords, GuidesKeepTheOrientationTheyWereMadeWith) {
    const auto atColumnZero = Guideline::verticalAt(0);
    EXPECT_FALSE(atColumnZero->isHorizontal()) << "a vertical guide at column 0 stays vertical";
    EXPECT_EQ(atColumnZero->strokeColor, QColor(0, 200, 200));
    const auto row40 = Guideline::horizontalAt(40);
    EXPECT_TRUE(row40->isHorizontal());
    EXPECT_EQ(row40->x, 0);
    EXPECT_EQ(row40->y, 40);
    EXPECT_FALSE(Guideline::verticalAt(1)->isHorizontal());
}

// ---- inRect: strictly inside, the border outside ----

struct InRectCase {
    const char* rule;
    int x, y, left, top, width, height;
    bool inside;
};

class InRect : public ::testing::TestWithParam<InRectCase> {};

// Strict means left < x < left + width, and the same for y.
TEST_P(InRect, StrictBorders) {
    const InRectCase& c = GetParam();
    EXPECT_EQ(inRect(c.x, c.y, c.left, c.top, c.width, c.height), c.inside) << c.rule;
}

// Width 1 leaves no integer strictly inside, and width 2 leaves only left + 1. In the last case,
// 2147483590 + 100 would pass INT_MAX, so the right border must be found without wrapping to a
// negative value.
INSTANTIATE_TEST_SUITE_P(
    Rules, InRect,
    ::testing::Values(InRectCase{"a point inside", 15, 15, 10, 10, 10, 10, true},
                      InRectCase{"the left edge is outside", 10, 15, 10, 10, 10, 10, false},
                      InRectCase{"the right edge is outside", 20, 15, 10, 10, 10, 10, false},
                      InRectCase{"the top edge is outside", 15, 10, 10, 10, 10, 10, false},
                      InRectCase{"the bottom edge is outside", 15, 20, 10, 10, 10, 10, false},
                      InRectCase{"the last column inside", 19, 19, 10, 10, 10, 10, true},
                      InRectCase{"width 1 holds no point", 10, 15, 10, 10, 1, 10, false},
                      InRectCase{"width 2 holds one column", 11, 15, 10, 10, 2, 10, true},
                      InRectCase{"negative width holds nothing", 9, 15, 10, 10, -5, 10, false},
                      InRectCase{"a box at the end of the range does not wrap", 2147483600, 5, 2147483590, 0,
                                 100, 10, true}));

// ---- inWhichRect ----

TEST(InWhichRect, LowestIndexWinsAndTinySelectionsAreNeverHit) {
    // Selection 2 has width 1, so no point can hit it.
    Selections rects{rect(100, 100, 50, 40), rect(120, 110, 50, 40), rect(300, 300, 1, 30)};
    EXPECT_EQ(inWhichRect(rects, 1.0, 130, 120), 0) << "overlap: the lower index";
    EXPECT_EQ(inWhichRect(rects, 1.0, 160, 120), 1);
    EXPECT_EQ(inWhichRect(rects, 1.0, 100, 120), -1) << "on the left edge";
    EXPECT_EQ(inWhichRect(rects, 1.0, 300, 310), -1) << "width 1 holds no point";
    EXPECT_EQ(inWhichRect(rects, 1.0, 301, 310), -1);
    EXPECT_EQ(inWhichRect({}, 1.0, 130, 120), -1);
}

// At factor 2 the rectangle spans 200..300 by 200..280, so 201,201 and 299,279 hit and column 300
// is on the border. At factor 0.5 it spans 50..75, so 51,51 hits.
TEST(InWhichRect, TestsTheZoomedRectangle) {
    Selections rects{rect(100, 100, 50, 40)};
    EXPECT_EQ(inWhichRect(rects, 2.0, 201, 201), 0);
    EXPECT_EQ(inWhichRect(rects, 2.0, 299, 279), 0);
    EXPECT_EQ(inWhichRect(rects, 2.0, 300, 250), -1);
    EXPECT_EQ(inWhichRect(rects, 2.0, 150, 150), -1) << "the unzoomed place is not hit at 200 %";
    EXPECT_EQ(inWhichRect(rects, 0.5, 51, 51), 0);
}

// ---- inHandle: the worked numbers at 100 % and 200 % ----

struct HandleBox {
    const char* name;
    double s;
    int code;
    // These are inclusive ranges, unlike the strict borders of inRect.
    int xFrom, xTo, yFrom, yTo; // the points that hit, both ends included
};

class InHandle : public ::testing::TestWithParam<HandleBox> {};

// Scans a one-pixel ring around the expected box too, so the box must be exact, not merely contain
// the listed points.
TEST_P(InHandle, HitsExactlyItsBox) {
    const HandleBox& b = GetParam();
    const auto current = rect(100, 100, 50, 40);
    for (int y = b.yFrom - 1; y <= b.yTo + 1; ++y) {
        for (int x = b.xFrom - 1; x <= b.xTo + 1; ++x) {
            const bool inBox = x >= b.xFrom && x <= b.xTo && y >= b.yFrom && y <= b.yTo;
            // Handle hits are measured against the selection multiplied by b.s: corner 100,100
            // becomes 200,200 at factor 2.
            const int code = inHandle(current.get(), b.s, kIcon, x, y);
            if (inBox)
                EXPECT_EQ(code, b.code) << b.name << " at " << x << "," << y;
            else
                EXPECT_NE(code, b.code) << b.name << " at " << x << "," << y;
        }
    }
}

// The warning icon is drawn centred on the selection (16 x 16 here); it is hit on every
// pixel it covers.
INSTANTIATE_TEST_SUITE_P(
    WorkedNumbers, InHandle,
    ::testing::Values(HandleBox{"topLeft100", 1.0, handleTopLeft, 97, 102, 97, 102},
                      HandleBox{"bottomLeft100", 1.0, handleBottomLeft, 97, 102, 136, 141},
                      HandleBox{"topRight100", 1.0, handleTopRight, 147, 152, 97, 102},
                      HandleBox{"bottomRight100", 1.0, handleBottomRight, 147, 152, 137, 142},
                      HandleBox{"warning100", 1.0, handleWarningIcon, 117, 132, 112, 127},
                      HandleBox{"topLeft200", 2.0, handleTopLeft, 197, 202, 197, 202},
                      HandleBox{"bottomLeft200", 2.0, handleBottomLeft, 197, 202, 276, 281},
                      HandleBox{"topRight200", 2.0, handleTopRight, 297, 302, 197, 202},
                      HandleBox{"bottomRight200", 2.0, handleBottomRight, 297, 302, 277, 282},
                      HandleBox{"warning200", 2.0, handleWarningIcon, 242, 257, 232, 247}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InHandleRules, WarningSpotIsWhereTheIconIsDrawn) {
    const auto current = rect(100, 100, 50, 40);
    // The hit area and the drawn icon come from the same rectangle, so the two stay aligned.
    const QRect drawn = warningIconRect(*current, 1.0, kIcon);
    EXPECT_EQ(drawn, QRect(117, 112, 16, 16));
    EXPECT_EQ(warningIconRect(*current, 2.0, kIcon), QRect(242, 232, 16, 16));
    EXPECT_EQ(inHandle(current.get(), 1.0, kIcon, 145, 95), handleNone)
        << "nothing is drawn above the selection";
}

// At factor 2, 2e9 becomes 4e9, beyond the int range. The icon rectangle must still keep its 16 by
// 16 size and not come out inverted.
TEST(InHandleRules, SelectionAtTheEndOfTheRangeIsTestedWithoutOverflow) {
    const auto far = rect(2e9, 2e9, 50, 40);
    const QRect drawn = warningIconRect(*far, 2.0, kIcon);
    EXPECT_EQ(drawn.size(), kIcon);
    EXPECT_GE(drawn.right(), drawn.left());
    EXPECT_EQ(inHandle(far.get(), 2.0, kIcon, 10, 10), handleNone);
}

// Without a current selection, nothing is hit.
TEST(InHandleRules, NoCurrentSelectionLowerCodeWinsAndNoIconNoSpot) {
    const auto current = rect(100, 100, 50, 40);
    EXPECT_EQ(inHandle(nullptr, 1.0, kIcon, 100, 100), handleNone);
    // A tiny selection: the top-left and bottom-left boxes overlap.
    const auto tiny = rect(100, 100, 4, 4);
    EXPECT_EQ(inHandle(tiny.get(), 1.0, kIcon, 100, 101), handleTopLeft);
    EXPECT_EQ(inHandle(tiny.get(), 1.0, kIcon, 100, 104), handleBottomLeft);
    // Without the icon picture there is no warning spot.
    EXPECT_EQ(inHandle(current.get(), 1.0, QSize(), 125, 120), handleNone);
}

// ---- inGuide ----

TEST(InGuide, ExactPositionAndOrientation) {
    // The two guides at column 75 check that the lowest index is returned.
    Guides guides{Guideline::horizontalAt(40), Guideline::verticalAt(0), Guideline::verticalAt(75),
                  Guideline::verticalAt(75)};
    // Matching is exact and filtered by orientation; the boolean asks for vertical guides.
    EXPECT_EQ(inGuide(guides, false, 40), 0);
    EXPECT_EQ(inGuide(guides, false, 41), -1) << "no tolerance";
    EXPECT_EQ(inGuide(guides, true, 75), 2) << "the first of two";
    EXPECT_EQ(inGuide(guides, true, 0), 1) << "a vertical guide at column 0 is found as vertical";
    EXPECT_EQ(inGuide(guides, false, 0), -1) << "and not as a horizontal guide at row 0";
    EXPECT_EQ(inGuide({}, true, 0), -1);
    Guides horizontalOnly{Guideline::horizontalAt(40)};
    EXPECT_EQ(inGuide(horizontalOnly, true, 0), -1) << "a horizontal guide is no vertical guide at column 0";
}

// ---- selectWithinRect ----

struct WithinCase {
    const char* rule;
    int x, y, w, h;
    bool any;
    std::vector<bool> selectedAfter;
};

class SelectWithinRect : public ::testing::TestWithParam<WithinCase> {};

// When any selection qualifies, the flags are replaced: qualifying ones are selected and all
// others deselected, including selection 1's prior flag. When none qualifies, the flags are left
// untouched.
TEST_P(SelectWithinRect, SelectsWhatTheRectangleCuts) {
    const WithinCase& c = GetParam();
    // 0: 100..150 x 100..140; 1: 200..220 x 100..120 (selected beforehand); 2: 300..340 x 300..340.
    Selections rects{rect(100, 100, 50, 40), rect(200, 100, 20, 20, true), rect(300, 300, 40, 40)};
    EXPECT_EQ(selectWithinRect(rects, c.x, c.y, c.w, c.h), c.any) << c.rule;
    EXPECT_EQ(selectedFlags(rects), c.selectedAfter) << c.rule;
}

// In these cases a selection qualifies only when its full width lies within the rectangle, with a
// shared left edge allowed, and the rectangle also reaches its rows. Sharing the right edge is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SelectWithinRect,
    ::testing::Values(WithinCase{"a rectangle wholly inside a selection selects nothing",
                                 110,
                                 110,
                                 10,
                                 10,
                                 false,
                                 {false, true, false}},
                      WithinCase{"a selection wholly inside qualifies, the others are deselected",
                                 90,
                                 90,
                                 80,
                                 80,
                                 true,
                                 {true, false, false}},
                      WithinCase{"left edge on the rectangle's edge, right edge inside",
                                 100,
                                 90,
                                 60,
                                 80,
                                 true,
                                 {true, false, false}},
                      WithinCase{"left edge on the rectangle's edge, right edge beyond",
                                 100,
                                 90,
                                 40,
                                 80,
                                 false,
                                 {false, true, false}},
                      WithinCase{
                          "right edge on the rectangle's edge", 120, 90, 30, 80, false, {false, true, false}},
                      WithinCase{"cut horizontally only", 90, 50, 80, 20, false, {false, true, false}},
                      WithinCase{"two selections cut", 190, 90, 170, 240, true, {false, true, true}},
                      WithinCase{"an empty rectangle", 120, 120, 0, 0, false, {false, true, false}}));

// hasSelections is true while any flag is set, and false for an empty container.
TEST(SelectionFlags, DeselectAllAndHasSelections) {
    Selections rects{rect(0, 0, 10, 10, true), rect(20, 0, 10, 10), rect(40, 0, 10, 10, true)};
    EXPECT_TRUE(hasSelections(rects));
    deselectAll(rects);
    EXPECT_EQ(selectedFlags(rects), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(hasSelections(rects));
    EXPECT_FALSE(hasSelections({}));
}

// ---- deletion record and its restore ----

namespace {
// Gives every field a value tied to i so each entry of a record can be traced. colorsLocked is set
// for odd i, isAutoSelect only for i 3, colorProblem only for i 1.
std::shared_ptr<selectionRectangle> fullRect(int i, const QString& character, bool selected) {
    auto r = rect(10.75 + 100 * i, 20.25, 30 + i, 40 + i, selected);
    r->selRectStartX = 1000 + i;
    r->selRectStartY = 2000 + i;
    r->leftMargin = 1;
    r->topMargin = 2;
    r->rightMargin = 3;
    r->bottomMargin = 4;
    r->character = character;
    r->backgroundColor = QColor(250, 240, 230);
    r->foregroundColor = QColor(10, 20, 30 + i);
    r->colorsLocked = i % 2 == 1;
    r->isAutoSelect = i == 3;
    r->colorProblem = i == 1;
    return r;
}
} // namespace

TEST(DeletionRecord, TwentyNumbersInTheirOrder) {
    const auto r = fullRect(3, QStringLiteral("Word"), true);
    const std::vector<int> expected{1003, 2003, 33,  43,  310, 20, 1,  2, 3, 4,
                                    'W',  250,  240, 230, 10,  20, 33, 1, 1, 0};
    EXPECT_EQ(deletionRecord(*r), expected);
    const auto blank = fullRect(0, QString(), false);
    EXPECT_EQ(deletionRecord(*blank)[10], kNoCharacterCode);
}

TEST(DeletionRecord, DeletesHighestFirstAndUndoBringsBackEveryWord) {
    Selections rects;
    const QStringList characters{"a", "Word", "c", "", "e"};
    for (int i = 0; i < 5; ++i)
        rects.push_back(fullRect(i, characters[i], i == 1 || i == 3));
    const auto kept = rects;

    // Selected indices 1 and 3 are removed. Groups and characters come highest index first, so
    // selection 3's group starts the numbers and its empty character leads the list.
    const Deletion deleted = deleteSelected(rects);
    ASSERT_EQ(deleted.numbers.size(), 40u);
    EXPECT_EQ(deleted.numbers[0], 1003) << "selection 3's group comes first";
    EXPECT_EQ(deleted.numbers[20], 1001);
    EXPECT_EQ(deleted.characters, (QStringList{"", "Word"}));
    ASSERT_EQ(rects.size(), 3u);
    // Survivors keep their order and are the same shared objects, not copies.
    EXPECT_EQ(rects[0], kept[0]);
    EXPECT_EQ(rects[1], kept[2]);
    EXPECT_EQ(rects[2], kept[4]);

    rects[0]->selected = true;
    // Restored records are appended in group order, so selection 3 lands at index 3 and selection
    // 1 at index 4. They come back selected while the existing records keep their flags.
    EXPECT_EQ(restoreDeleted(rects, deleted.numbers, deleted.characters), 4);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_TRUE(rects[0]->selected) << "the others keep their flags";
    EXPECT_FALSE(rects[1]->selected);
    const selectionRectangle& three = *rects[3];
    const selectionRectangle& one = *rects[4];
    EXPECT_EQ(three.character, "") << "an empty character comes back empty";
    EXPECT_EQ(one.character, "Word") << "a word comes back whole";
    // The fractional part of x was dropped by the record, so 310.75 returns as 310.
    EXPECT_EQ(three.selRectX, 310.0);
    EXPECT_EQ(three.selRectY, 20.0);
    EXPECT_EQ(three.selRectWidth, 33);
    EXPECT_EQ(three.selRectHeight, 43);
    EXPECT_EQ(three.selRectStartX, 1003);
    EXPECT_EQ(three.selRectStartY, 2003);
    EXPECT_EQ(std::vector<int>({three.leftMargin, three.topMargin, three.rightMargin, three.bottomMargin}),
              std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(three.backgroundColor, QColor(250, 240, 230));
    EXPECT_EQ(three.foregroundColor, QColor(10, 20, 33));
    EXPECT_TRUE(three.selected && one.selected);
    // Entries 17, 18, 19 go to colorsLocked, isAutoSelect and colorProblem in that order.
    EXPECT_TRUE(three.colorsLocked);
    EXPECT_TRUE(three.isAutoSelect);
    EXPECT_FALSE(three.colorProblem);
    EXPECT_TRUE(one.colorsLocked);
    EXPECT_FALSE(one.isAutoSelect);
    EXPECT_TRUE(one.colorProblem);
}

// Without the character list, only the single code at entry 10 is restored. "\U0001D400x" comes
// back as its first character, kept whole though it needs more than 16 bits, and the trailing "x"
// is lost.
TEST(DeletionRecord, NumbersAloneRestoreTheRecordedCharacter) {
    Selections rects;
    std::vector<int> numbers = deletionRecord(*fullRect(0, QStringLiteral("\U0001D400x"), true));
    const std::vector<int> blank = deletionRecord(*fullRect(1, QString(), true));
    numbers.insert(numbers.end(), blank.begin(), blank.end());
    numbers.push_back(7); // an incomplete group is ignored
    EXPECT_EQ(restoreDeleted(rects, numbers), 1);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->character, QStringLiteral("\U0001D400")) << "a character beyond 16 bits survives";
    EXPECT_EQ(rects[1]->character, "");
}

// With nothing selected, no groups are produced and the container keeps its size.
TEST(DeletionRecord, NothingSelectedDeletesNothing) {
    Selections rects{rect(0, 0, 10, 10), rect(20, 0, 10, 10)};
    const Deletion deleted = deleteSelected(rects);
    EXPECT_TRUE(deleted.numbers.empty());
    EXPECT_EQ(rects.size(), 2u);
}
