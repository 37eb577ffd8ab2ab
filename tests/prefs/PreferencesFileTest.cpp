/*
 * Tests the byte layout of the preferences file and the functions that read it back: encode writes
 * length-prefixed texts, one-byte Booleans and four-byte signed big-endian Longs in a fixed order,
 * and decode reads them back field by field, taking any field that is cut short or holds bytes no
 * release writes from the Fields it is given. hasVersion checks whether bytes begin with a release
 * version, isOlderVersion compares the stored version with the running one, and storedBounds
 * decides which stored window bounds fit the screens. custom() and its 36 encoded bytes are the
 * base the short-file and damaged-byte cases are cut from.
 */
#include "app/PreferencesFile.h"

#include <QList>
#include <QRect>
#include <climits>
#include <gtest/gtest.h>

using PreferencesFile::Fields;

namespace {

// Fields as a fresh install would write them, with the window at `bounds`; every flag it leaves
// unset is false.
Fields defaultsAt(const QString& version, QRect bounds) {
    Fields f;
    f.version = version;
    f.doAutoUpdate = true;
    f.left = bounds.left();
    f.top = bounds.top();
    f.width = bounds.width();
    f.height = bounds.height();
    f.doListSamples = true;
    f.showPercent = true;
    f.searchDomain = "default";
    f.showChips = true;
    f.doQuickStart = true;
    return f;
}

// Values chosen to differ from the defaults: a negative top, a height no screen has, and flags set
// that defaultsAt leaves false. Its encoding is 36 bytes: a 6-byte version, the update flag at
// byte 6, the Longs at 7..22, three Booleans at 23..25, "bing" with its length at 26..30 and five
// Booleans at 31..35.
Fields custom() {
    Fields f;
    f.version = "2.0.0";
    f.doAutoUpdate = true;
    f.left = 60;
    f.top = -2;
    f.width = 690;
    f.height = 70000;
    f.DontShowClassWindow = true;
    f.searchDomain = "bing";
    f.doMouseControl = true;
    f.AutoResize = true;
    f.doQuickStart = true;
    return f;
}

} // namespace

// The count is 1+5 for the version, 1 for the update flag, 16 for four Longs, 3 Booleans, 1+7 for
// "default" and 5 more Booleans: 39.
TEST(PreferencesFileBytes, DefaultsWithAFiveCharacterVersionAreTheDocumentedThirtyNineBytes) {
    const QByteArray bytes = PreferencesFile::encode(defaultsAt("1.0.0", QRect(30, 20, 700, 520)));
    // Bounds 30, 20, 700 and 520 are 0x1e, 0x14, 0x2bc and 0x208, each written as four bytes, most
    // significant first.
    const QByteArray expected = QByteArray::fromHex("05"
                                                    "312e302e30" // version
                                                    "01"         // automatic update
                                                    "0000001e"
                                                    "00000014"
                                                    "000002bc"
                                                    "00000208" // bounds
                                                    "010100"   // samples, percent, class window
                                                    "07"
                                                    "64656661756c74" // "default"
                                                    "0100000001");   // chips .. quick start
    EXPECT_EQ(bytes.size(), 39);
    EXPECT_EQ(bytes.toHex().toStdString(), expected.toHex().toStdString());
}

// With an empty version the length byte is 0 and the update flag is byte 1, so left and top start
// at byte 2.
TEST(PreferencesFileBytes, LongsAreBigEndianAndSigned) {
    Fields f;
    f.left = -2;
    f.top = 0x01020304;
    const QByteArray bytes = PreferencesFile::encode(f);
    // -2 as a 32-bit two's complement is fffffffe, and 0x01020304 keeps its byte order.
    EXPECT_EQ(bytes.mid(2, 8).toHex().toStdString(), "fffffffe01020304");
}

// Fields{} checks that the empty version and all-zero values survive, and "12.345.6789" checks a
// version longer than five characters.
TEST(PreferencesFileBytes, EveryFieldSurvivesARoundTrip) {
    for (const Fields& f : {custom(), defaultsAt("12.345.6789", QRect(-5, -7, 1, 2)), Fields{}})
        EXPECT_EQ(PreferencesFile::decode(PreferencesFile::encode(f)), f) << f.version.toStdString();
}

// The length byte holds at most 255, so 300 characters are cut to 255; the write must stop at 255
// bytes too, or the extra 45 would be read as the update flag, the Longs and so on.
TEST(PreferencesFileBytes, ATextLongerThanItsLengthByteIsCutWithoutShiftingTheFieldsAfterIt) {
    Fields f = custom();
    f.version = QString(300, 'v');
    const Fields back = PreferencesFile::decode(PreferencesFile::encode(f));
    EXPECT_EQ(back.version, QString(255, 'v'));
    f.version = back.version;
    EXPECT_EQ(back, f);
}

// A text byte that does not form valid text must come back as the same byte, so rewriting a file
// read from disk leaves its text bytes as they were.
TEST(PreferencesFileBytes, TextBytesComeBackUnchanged) {
    QByteArray bytes = PreferencesFile::encode(custom());
    bytes[1] = char(0xe9); // a byte no release writes
    EXPECT_EQ(PreferencesFile::encode(PreferencesFile::decode(bytes)), bytes);
}

// Reading a short file: the whole fields there are read, the rest come from what is given
// for missing ones (here nothing: 0 and "").
struct ShortFile {
    const char* rule;
    // Lengths that end inside a field check that a partly held field is dropped rather than read
    // from the bytes that are there.
    int length; // bytes kept of custom()'s 36
    Fields expected;
};

// Each case cuts custom()'s encoding to `length` bytes and expects exactly the whole fields before
// the cut.
class PreferencesFileShort : public ::testing::TestWithParam<ShortFile> {};

TEST_P(PreferencesFileShort, ReadsWhatIsThereAndZeroForTheRest) {
    const QByteArray whole = PreferencesFile::encode(custom());
    ASSERT_EQ(whole.size(), 36);
    EXPECT_EQ(PreferencesFile::decode(whole.left(GetParam().length)), GetParam().expected);
}

// The first `fields` fields of custom(), counting version as 1 through quick start as 15; fields
// 7, 8, 11 and 13 are false in custom() as in Fields{}, so they need no copying.
Fields upTo(int fields) {
    const Fields c = custom();
    Fields f;
    if (fields >= 1)
        f.version = c.version;
    if (fields >= 2)
        f.doAutoUpdate = c.doAutoUpdate;
    if (fields >= 3)
        f.left = c.left;
    if (fields >= 4)
        f.top = c.top;
    if (fields >= 5)
        f.width = c.width;
    if (fields >= 6)
        f.height = c.height;
    // Field 9 is the class window Boolean at byte 25; samples and percent before it stay false
    // either way.
    if (fields >= 9)
        f.DontShowClassWindow = c.DontShowClassWindow;
    if (fields >= 10)
        f.searchDomain = c.searchDomain;
    if (fields >= 12)
        f.doMouseControl = c.doMouseControl;
    if (fields >= 14)
        f.AutoResize = c.AutoResize;
    if (fields >= 15)
        f.doQuickStart = c.doQuickStart;
    return f;
}

// Worked cuts: 9 bytes hold the version and the update flag (7 bytes) and only two bytes of left,
// so upTo(2); 23 is 7 + 4*4, the last byte of height; 29 ends inside "bing", which needs bytes
// 26..30, so the search key falls back and only the first nine fields are read.
INSTANTIATE_TEST_SUITE_P(Lengths, PreferencesFileShort,
                         ::testing::Values(ShortFile{"an empty file reads as nothing at all", 0, upTo(0)},
                                           ShortFile{"a version cut short is no version", 3, upTo(0)},
                                           ShortFile{"the version alone", 6, upTo(1)},
                                           ShortFile{"half a Long is none", 9, upTo(2)},
                                           ShortFile{"the four bounds", 23, upTo(6)},
                                           ShortFile{"a search key cut short is none", 29, upTo(9)},
                                           ShortFile{"all but the last Boolean", 35, upTo(14)},
                                           ShortFile{"the whole file", 36, upTo(15)}),
                         [](const auto& info) { return "Length" + std::to_string(info.param.length); });

// The same 29-byte cut as above, now with given values, shows that the given Fields fill only what
// the file lacks.
TEST(PreferencesFileShortened, FieldsItLacksComeFromTheGivenOnes) {
    Fields given;
    given.searchDomain = "default";
    given.doQuickStart = true;
    given.width = 400;
    // width ends at byte 18, well inside the 29 bytes, so the file's 690 wins over the given 400.
    const Fields back = PreferencesFile::decode(PreferencesFile::encode(custom()).left(29), given);
    EXPECT_EQ(back.width, custom().width) << "held whole, so read";
    EXPECT_EQ(back.searchDomain, "default") << "cut inside, so given";
    EXPECT_TRUE(back.doQuickStart);
}

// Whether the bytes begin with a version as every release writes it.
struct VersionHead {
    const char* rule;
    QByteArray bytes;
    bool version;
};

class PreferencesFileVersionHead : public ::testing::TestWithParam<VersionHead> {};

// Cases cover leading digits with letters after them, a first number of 0, a missing or trailing
// dot, a stray line break, a length byte past the end and bytes no release writes.
TEST_P(PreferencesFileVersionHead, TellsAFileOfOursFromDamage) {
    EXPECT_EQ(PreferencesFile::hasVersion(GetParam().bytes), GetParam().version) << GetParam().rule;
}

// "\0\1" is a length byte of 0 followed by one more byte; an empty version is rejected even with
// bytes after it.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesFileVersionHead,
                         ::testing::Values(VersionHead{"a whole file", PreferencesFile::encode(custom()),
                                                       true},
                                           VersionHead{"the version alone",
                                                       QByteArray("\x05"
                                                                  "1.9.9"),
                                                       true},
                                           VersionHead{"a part with letters",
                                                       QByteArray("\x04"
                                                                  "2b.1"),
                                                       true},
                                           VersionHead{"a beta",
                                                       QByteArray("\x05"
                                                                  "1.9b2"),
                                                       true},
                                           VersionHead{"no release is numbered 0",
                                                       QByteArray("\x03"
                                                                  "0.0"),
                                                       false},
                                           VersionHead{"nor 0 with a fraction",
                                                       QByteArray("\x03"
                                                                  "0.9"),
                                                       false},
                                           VersionHead{"a number without a dot",
                                                       QByteArray("\x01"
                                                                  "0"),
                                                       false},
                                           VersionHead{"a single number",
                                                       QByteArray("\x01"
                                                                  "2"),
                                                       false},
                                           VersionHead{"a line break after it",
                                                       QByteArray("\x04"
                                                                  "2.0\n"),
                                                       false},
                                           VersionHead{"a dot at the end",
                                                       QByteArray("\x02"
                                                                  "2."),
                                                       false},
                                           VersionHead{"an empty file", QByteArray(), false},
                                           VersionHead{"an empty version", QByteArray("\0\1", 2), false},
                                           VersionHead{"a version cut short",
                                                       QByteArray("\x05"
                                                                  "2.0"),
                                                       false},
                                           VersionHead{"a word",
                                                       QByteArray("\x04"
                                                                  "Beta"),
                                                       false},
                                           VersionHead{"bytes no release writes",
                                                       QByteArray("\x03"
                                                                  "2.\xe9"),
                                                       false},
                                           VersionHead{"every byte set", QByteArray(39, '\xff'), false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Each entry must decode without failing, and no text may come back longer than its one length
// byte allows.
TEST(PreferencesFileGarbage, AnyBytesReadWithoutFailing) {
    const QList<QByteArray> garbage = {
        QByteArray("\xff", 1), // a length byte with nothing after it
        QByteArray("\xff"
                   "abc",
                   4),                                               // a length past the end
        QByteArray(39, '\xff'),                                      // every byte set
        QByteArray(5000, 'A'),                                       // longer than any valid file
        QByteArray::fromHex("00ff7fffffff80000000ffffffff00000000"), // extreme Longs
    };
    for (const QByteArray& bytes : garbage) {
        const Fields f = PreferencesFile::decode(bytes);
        EXPECT_LE(f.version.size(), 255);
        EXPECT_LE(f.searchDomain.size(), 255);
    }
    // Traced: length 00 gives an empty version, ff is the update flag, then 7fffffff is INT_MAX,
    // 80000000 is INT_MIN, ffffffff is -1 and 00000000 is the height.
    const Fields extremes = PreferencesFile::decode(garbage.last());
    EXPECT_EQ(extremes.left, INT_MAX);
    EXPECT_EQ(extremes.top, INT_MIN);
    EXPECT_EQ(extremes.width, -1);
}

// A field whose bytes no release writes reads as the value given for a missing one.
TEST(PreferencesFileGarbage, BytesNoReleaseWritesTakeTheGivenValue) {
    Fields given;
    given.doAutoUpdate = true;
    given.doQuickStart = true;
    given.searchDomain = "default";
    const QByteArray whole = PreferencesFile::encode(custom());
    // Only 0 and 1 are written for a Boolean; 2, 0x7a and 0xff must fall back to the given true,
    // while decode with no Fields given falls back to false.
    for (const char junk : {'\x02', '\x7a', '\xff'}) {
        QByteArray bytes = whole;
        bytes[6] = junk;  // the update flag
        bytes[35] = junk; // quick start, the last field
        const Fields read = PreferencesFile::decode(bytes, given);
        EXPECT_TRUE(read.doAutoUpdate) << int(junk);
        EXPECT_TRUE(read.doQuickStart) << int(junk);
        EXPECT_FALSE(PreferencesFile::decode(bytes).doAutoUpdate) << int(junk);
        EXPECT_EQ(read.width, custom().width) << "the fields around them are read";
        EXPECT_EQ(read.searchDomain, "bing");
    }
    Fields f = custom();
    // The key must match a known domain exactly: a different name, other capital letters, a
    // trailing space or no text all fall back to the given "default".
    for (const char* search : {"ask", "Bing", "bing ", ""}) {
        f.searchDomain = search;
        EXPECT_EQ(PreferencesFile::decode(PreferencesFile::encode(f), given).searchDomain, "default")
            << search;
    }
    // Each listed domain, written and read back, must be kept as it is rather than replaced by the
    // given one.
    for (const char* search : PreferencesFile::kSearchDomains) {
        f.searchDomain = search;
        EXPECT_EQ(PreferencesFile::decode(PreferencesFile::encode(f), given).searchDomain, search);
    }
}

// Version comparison: the stored version against the running one.
struct VersionCase {
    const char* rule;
    const char* stored;
    const char* running;
    bool older;
};

class PreferencesVersion : public ::testing::TestWithParam<VersionCase> {};

// Three numbers are compared in turn, missing ones counting as 0; "2.1" against "2.0.5" is decided
// by 1 > 0 before the third number is looked at.
TEST_P(PreferencesVersion, ComparesThreeNumbersInTurn) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(PreferencesFile::isOlderVersion(c.stored, c.running), c.older) << c.rule;
}

// Each part is read as a signed number from its leading digits, so "2b3" is 2, "x" is 0, "-1" is
// below 0, and "99999999999" is clamped to the 32-bit maximum rather than wrapping to a small
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesVersion,
    ::testing::Values(VersionCase{"an older third number", "1.9.9", "2.0.0", true},
                      VersionCase{"the same release", "2.0.0", "2.0.0", false},
                      VersionCase{"the second number decides before the third", "2.1", "2.0.5", false},
                      VersionCase{"a missing third number counts as 0", "2.0", "2.0.5", true},
                      VersionCase{"a newer release is not older", "3.0.0", "2.0.0", false},
                      VersionCase{"an empty version is older than any release", "", "2.0.0", true},
                      VersionCase{"an empty version against 0.0.0", "", "0.0.0", false},
                      VersionCase{"numbers, not letters, are compared", "10.0.0", "9.9.9", false},
                      VersionCase{"a fourth number is ignored", "2.0.0.1", "2.0.0", false},
                      VersionCase{"a part is read by its leading number", "2b3.0.0", "2.0.0", false},
                      VersionCase{"a part without a number counts as 0", "x.y.z", "0.0.1", true},
                      VersionCase{"comparisons are signed", "-1.0.0", "0.0.0", true},
                      VersionCase{"a number too large for 32 bits is clamped", "99999999999.0.0", "2.0.0",
                                  false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Stored window bounds against the screens: what is applied.
struct BoundsCase {
    const char* rule;
    qint32 left, top, width, height;
    QRect expected;
};

class PreferencesBounds : public ::testing::TestWithParam<BoundsCase> {};

// The window's bounds before the stored ones are applied, the fallback for any part that is
// rejected.
const QRect kCurrent(100, 50, 647, 500);
// Two screens side by side: 0..800 by 0..600, and 800..1824 by 0..768.
const QList<QRect> kScreens = {QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};

// A left of 0, a negative top or a place off the screens keeps the current position, and a width
// wider than every screen keeps the current width; the remaining stored parts are still applied.
TEST_P(PreferencesBounds, AppliesOnlyWhatKeepsTheWindowOnAScreen) {
    const BoundsCase& c = GetParam();
    Fields f;
    f.left = c.left;
    f.top = c.top;
    f.width = c.width;
    f.height = c.height;
    EXPECT_EQ(PreferencesFile::storedBounds(kCurrent, f, kScreens), c.expected) << c.rule;
}

// The 40-pixel rule traced: left 1784 and top 728 leave 1824-1784 = 40 and 768-728 = 40 pixels on
// the second screen, which is enough; left 1800 leaves only 24 and keeps the current place.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesBounds,
    ::testing::Values(
        BoundsCase{"all four on screen", 10, 20, 700, 520, QRect(10, 20, 700, 520)},
        BoundsCase{"a left of 0 keeps the window's left", 0, 20, 700, 520, QRect(100, 20, 700, 520)},
        BoundsCase{"a negative top keeps the window's top", 10, -30, 700, 520, QRect(10, 50, 700, 520)},
        BoundsCase{"nothing stored changes nothing", 0, 0, 0, 0, kCurrent},
        BoundsCase{"on the second screen", 900, 100, 700, 520, QRect(900, 100, 700, 520)},
        BoundsCase{"off every screen keeps the window's place but takes the size", 5000, 20, 700, 520,
                   QRect(100, 50, 700, 520)},
        BoundsCase{"below the second screen", 900, 780, 700, 520, QRect(100, 50, 700, 520)},
        BoundsCase{"a 40 pixel piece is enough", 1784, 728, 700, 520, QRect(1784, 728, 700, 520)},
        BoundsCase{"less than 40 pixels is off screen", 1800, 728, 700, 520, QRect(100, 50, 700, 520)},
        BoundsCase{"a width wider than all screens is not stored", 10, 20, 5000, 520,
                   QRect(10, 20, 647, 520)},
        BoundsCase{"garbage of the largest values", INT_MAX, INT_MAX, INT_MAX, INT_MAX, kCurrent},
        BoundsCase{"garbage of repeated letters", 0x41414141, 0x41414141, 0x41414141, 0x41414141, kCurrent}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });
