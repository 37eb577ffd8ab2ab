// The number-field rules of the rotate and scale panels, as plain functions.
#include "dialogs/PanelFields.h"
#include "platform/KeyText.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

using namespace PanelFields;

namespace {

// One row per case. rule names the test instance through the lambda given to
// INSTANTIATE_TEST_SUITE_P, so it must be a valid test-name identifier.
struct ValueRow {
    const char* rule;
    const char* text;
    double value;
};

class FieldValue : public ::testing::TestWithParam<ValueRow> {};

// Only a leading run of digits with at most one point counts. A second point or any other
// character ends it, and a text with no digit first, a minus included, reads 0.
TEST_P(FieldValue, ReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(fieldValue(QString::fromUtf8(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Rules, FieldValue,
                         ::testing::Values(ValueRow{"whole", "90", 90}, ValueRow{"fraction", "150.5", 150.5},
                                           ValueRow{"empty_reads_0", "", 0},
                                           ValueRow{"lone_point_reads_0", ".", 0},
                                           ValueRow{"letters_first_read_0", "abc", 0},
                                           ValueRow{"trailing_text_ignored", "12x4", 12},
                                           ValueRow{"second_point_ends_the_number", "1.5.7", 1.5},
                                           ValueRow{"minus_is_not_a_number", "-5", 0}),
                         [](const auto& info) { return std::string(info.param.rule); });

// Four hundred nines exceed 1e300 yet stay finite, below the largest double near 1.8e308.
// sliderForAngle then gives INT_MAX − 360 instead of an overflowing int.
TEST(FieldValueHuge, FourHundredDigitsSaturateInsteadOfOverflowing) {
    const double v = fieldValue(QString(400, u'9'));
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(v, 1e300);
    EXPECT_EQ(sliderForAngle(v), INT_MAX - 360);
}

struct KeyRow {
    const char* rule;
    QChar key;
    const char* field;
    KeyVerdict verdict;
};

class KeyFilter : public ::testing::TestWithParam<KeyRow> {};

// Digits and the first point are inserted, and a second point is dropped without a beep. Other
// printing keys, up arrow and tab beep, while editing and closing keys pass through.
TEST_P(KeyFilter, DecidesByTheKeyCode) {
    EXPECT_EQ(filterKey(QString(GetParam().key), QString::fromUtf8(GetParam().field)), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KeyFilter,
    ::testing::Values(KeyRow{"digit_inserted", u'7', "1", KeyVerdict::Insert},
                      KeyRow{"first_point_inserted", u'.', "12", KeyVerdict::Insert},
                      KeyRow{"second_point_dropped_silently", u'.', "1.2", KeyVerdict::Drop},
                      KeyRow{"letter_beeps", u'a', "", KeyVerdict::Beep},
                      KeyRow{"minus_beeps", u'-', "", KeyVerdict::Beep},
                      KeyRow{"space_beeps", u' ', "", KeyVerdict::Beep},
                      KeyRow{"up_arrow_beeps", QChar(platform::keyUp), "", KeyVerdict::Beep},
                      KeyRow{"tab_beeps", QChar(platform::keyTab), "", KeyVerdict::Beep},
                      KeyRow{"backspace_passes", QChar(platform::keyBackspace), "1", KeyVerdict::Pass},
                      KeyRow{"return_passes", QChar(platform::keyReturn), "", KeyVerdict::Pass},
                      KeyRow{"enter_passes", QChar(platform::keyEnter), "", KeyVerdict::Pass},
                      KeyRow{"escape_passes", QChar(platform::keyEscape), "", KeyVerdict::Pass},
                      KeyRow{"left_passes", QChar(platform::keyLeft), "", KeyVerdict::Pass},
                      KeyRow{"forward_delete_passes", QChar(platform::keyDelete), "", KeyVerdict::Pass}),
    [](const auto& info) { return std::string(info.param.rule); });

TEST(RotateAngles, SliderValuesShowAsAnglesFrom0To359) {
    // Each row is angle = (slider + 180) mod 360: slider 90 gives 270, 360 gives 540 mod 360 =
    // 180, and the middle 180 gives 0.
    const std::pair<int, int> rows[] = {{180, 0}, {90, 270}, {270, 90}, {0, 180}, {360, 180}};
    for (auto [slider, angle] : rows)
        EXPECT_EQ(angleForSlider(slider), angle) << slider;
}

TEST(RotateAngles, FieldValuesMapOntoTheSliderOnce) {
    // Each row is slider = angle + 180, less 360 once when the sum is above 360. So 400 gives 580
    // − 360 = 220, 180 gives 360 itself, and 90.5 drops its fraction to 270.
    const std::pair<double, int> rows[] = {{0, 180},  {360, 180}, {180, 360},
                                           {270, 90}, {400, 220}, {90.5, 270}};
    for (auto [field, slider] : rows)
        EXPECT_EQ(sliderForAngle(field), slider) << field;
}

TEST(RotateAngles, TheExactTurnKeepsTheFraction) {
    // The fraction survives, and 270.5 turns the other way as 270.5 − 360 = −89.5.
    EXPECT_DOUBLE_EQ(exactAngle(7.5), 7.5);
    EXPECT_DOUBLE_EQ(exactAngle(270.5), -89.5);
    EXPECT_DOUBLE_EQ(exactAngle(90), 90);
}

TEST(RotateArrows, StepAroundTheCircle) {
    // Up wraps only from 360 to 0, and down only from 0 to 359. Fractions are kept, so 0.5 steps
    // down to −0.5, and an empty field counts as 0.
    EXPECT_EQ(arrowUp("359"), "360");
    EXPECT_EQ(arrowUp("360"), "0");
    EXPECT_EQ(arrowUp("90"), "91");
    EXPECT_EQ(arrowUp("45.5"), "46.5");
    EXPECT_EQ(arrowUp(""), "1");
    EXPECT_EQ(arrowDown("0"), "359");
    EXPECT_EQ(arrowDown("1"), "0");
    EXPECT_EQ(arrowDown("0.5"), "-0.5");
    EXPECT_EQ(arrowDown("400"), "399");
    EXPECT_EQ(arrowDown(""), "359");
}

} // namespace
