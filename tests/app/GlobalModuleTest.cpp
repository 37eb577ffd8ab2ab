/*
 * Tests the GlobalModule helpers through what they visibly do. A Recorder captures the alerts
 * shown and the addresses opened, and gives scripted answers to alerts, while platform test hooks
 * set the system version, the name resolver and the executable path. The cases cover how alerts
 * pick their icon and captions and report the button pressed, how version text and numbers are
 * read, how search addresses are built, when the network counts as reachable, how glyph bounds are
 * found, how the screen-grab helper is started, and how service settings are read. Tests that set
 * a hook reset it afterwards, because the hooks are shared across the test program.
 */
#include "app/GlobalModule.h"
#include "pixels/Picture.h"
#include "platform/Desktop.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "tests/support/Patience.h"
#include "tests/support/PipeWatchdog.h"
#include "tests/support/Recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using platform::AlertButton;
using platform::AlertSpec;
using testsupport::Recorder;
namespace gm = GlobalModule;

// ---- doAlert -------------------------------------------------------------------------

struct IconCase {
    // One row of the icon table: rule is printed when the row fails, kind is the raw alert kind
    // passed to doAlert, and icon is the AlertSpec icon expected.
    const char* rule;
    int kind;
    const char* explanation;
    int icon;
};

class AlertIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(AlertIcon, FollowsKindUnlessTheExplanationAsks) {
    Recorder rec;
    gm::doAlert(GetParam().kind, "Message", GetParam().explanation);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].icon, GetParam().icon) << GetParam().rule;
}

// A trailing '?' gives the question icon whatever the kind, but only as the very last character
// ('Why? ' keeps the note icon). A kind outside 0 to 2, such as 7, sets no icon.
INSTANTIATE_TEST_SUITE_P(
    Rules, AlertIcon,
    ::testing::Values(IconCase{"stop kind gives the stop icon", 0, "Failed.", AlertSpec::Stop},
                      IconCase{"note kind gives the note icon", 1, "Done.", AlertSpec::Note},
                      IconCase{"caution kind gives the caution icon", 2, "Careful.", AlertSpec::Caution},
                      IconCase{"a question gets the question icon", 1,
                               "Would you like to download the update now?", AlertSpec::Question},
                      IconCase{"a question overrides the stop kind", 0, "Try anyway?", AlertSpec::Question},
                      IconCase{"an explanation ending in ')' keeps the note icon", 1, "(v.1.2)",
                               AlertSpec::Note},
                      IconCase{"a blank after the question mark is no question", 1, "Why? ", AlertSpec::Note},
                      IconCase{"an unknown kind sets no icon", 7, "Hm.", AlertSpec::NoIcon}));

TEST(DoAlert, EmptyCaptionsGiveTheDefaultsAndVisibilityFollowsTheFlags) {
    Recorder rec;
    // Empty captions become OK and Skip. The cancel button shows only when its flag is set, and
    // here that flag is false, so 'Named cancel' stays hidden.
    gm::doAlert(gm::alertNote, "M", "E", true, "", false, "Named cancel", true, "");
    const AlertSpec& a = rec.alerts.at(0);
    EXPECT_EQ(a.actionCaption, "OK");
    EXPECT_EQ(a.alternateCaption, "Skip");
    EXPECT_TRUE(a.alternateVisible);
    EXPECT_FALSE(a.cancelVisible) << "showCancel false hides the cancel button even with a caption";
    EXPECT_EQ(a.message, "M");
    EXPECT_EQ(a.explanation, "E");

    // With the alternate flag false the alternate button is hidden even though a caption is
    // passed, and an empty cancel caption becomes 'Cancel'.
    gm::doAlert(gm::alertNote, "M", "E", false, "Later", true, "");
    EXPECT_EQ(rec.alerts.at(1).cancelCaption, "Cancel");
    EXPECT_FALSE(rec.alerts.at(1).alternateVisible);
}

TEST(DoAlert, AnswerLandsInTheTwoFlags) {
    Recorder rec;
    // answer() scripts the button the next alert returns; gAlertOK records Action and gAlertSkip
    // records Alternate.
    rec.answer(AlertButton::Action);
    gm::doAlert(gm::alertNote, "M", "E", true, {}, true);
    EXPECT_TRUE(gm::gAlertOK);
    EXPECT_FALSE(gm::gAlertSkip);

    rec.answer(AlertButton::Alternate);
    gm::doAlert(gm::alertNote, "M", "E", true, {}, true);
    EXPECT_FALSE(gm::gAlertOK);
    EXPECT_TRUE(gm::gAlertSkip);

    // Cancel clears both, also after an earlier answer left one set.
    gm::gAlertOK = gm::gAlertSkip = true;
    rec.answer(AlertButton::Cancel);
    gm::doAlert(gm::alertNote, "M", "E", true, {}, true);
    EXPECT_FALSE(gm::gAlertOK);
    EXPECT_FALSE(gm::gAlertSkip);
}

// ---- system version --------------------------------------------------------------------

TEST(SystemVersion, MajorAndMinorFromThePackedCode) {
    const QString saved = gm::gSysVersion;
    // The packed code holds major, minor and maintenance as hex digits: 0x1049 reads as 10, 4 and
    // 9, and only '10.4' is kept.
    platform::setSystemVersionForTesting(0x1049);
    gm::setSystemVersion();
    EXPECT_EQ(gm::gSysVersion, "10.4") << "the maintenance digit is dropped";
    platform::setSystemVersionForTesting(0x1068);
    gm::setSystemVersion();
    EXPECT_EQ(gm::gSysVersion, "10.6");
    // nullopt makes the query fail. The text was cleared first, so an empty result shows
    // setSystemVersion wrote nothing, and Val of empty text is 0.
    platform::setSystemVersionForTesting(std::nullopt);
    gm::gSysVersion.clear();
    gm::setSystemVersion();
    EXPECT_EQ(gm::gSysVersion, "") << "a failed query leaves the text as it was";
    EXPECT_EQ(gm::Val(gm::gSysVersion), 0.0);
    // Sets a valid code and the saved text again, so later tests see a version.
    platform::setSystemVersionForTesting(0x1068);
    gm::gSysVersion = saved;
}

// Val reads the longest leading number: '10.5.8' stops at the second dot and gives 10.5, while
// text with no leading digits gives 0.
TEST(Val, ReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(gm::Val("10.6"), 10.6);
    EXPECT_DOUBLE_EQ(gm::Val("10.5.8"), 10.5);
    EXPECT_DOUBLE_EQ(gm::Val("12abc"), 12.0);
    EXPECT_DOUBLE_EQ(gm::Val("abc"), 0.0);
    EXPECT_DOUBLE_EQ(gm::Val(""), 0.0);
}

// intOf drops the fraction toward zero and maps NaN and infinity to 0. Finite values beyond int
// are clamped to its limits, so 1e12 gives INT_MAX.
TEST(IntOf, TruncatesAndStaysInRange) {
    EXPECT_EQ(platform::intOf(2.9), 2);
    EXPECT_EQ(platform::intOf(-2.9), -2);
    EXPECT_EQ(platform::intOf(std::nan("")), 0);
    EXPECT_EQ(platform::intOf(1.0 / 0.0), 0);
    EXPECT_EQ(platform::intOf(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(platform::intOf(-1e12), std::numeric_limits<int>::min());
}

// ---- web search ------------------------------------------------------------------------

struct SearchCase {
    const char* key;
    const char* host;
    const char* queryKey;
};

class WebSearch : public ::testing::TestWithParam<SearchCase> {};

// The font name holds an ampersand, blanks and a non-ASCII letter, the characters that would break
// a query if left unencoded.
TEST_P(WebSearch, EngineAddressCarriesTheWholeNameDecodably) {
    const QString name = QStringLiteral("Bodoni & Söhne Sans");
    const QUrl url(gm::engineSearchURL(GetParam().key, name, "https://fonts.example/page?ref=1"));
    EXPECT_EQ(url.host(), GetParam().host);
    EXPECT_EQ(url.path(), "/search");
    // The engine sees one value: "download", the words of the name, "Font", joined by "+".
    const QString raw = url.query(QUrl::FullyEncoded);
    ASSERT_TRUE(raw.startsWith(QString(GetParam().queryKey) + "=download+")) << raw.toStdString();
    // A raw '& ' would mean the ampersand was left as a separator, cutting the value after
    // 'Bodoni'.
    EXPECT_FALSE(raw.contains("& ")) << "the ampersand of the name must not split the query";
    const QString value = QUrlQuery(url).queryItemValue(GetParam().queryKey, QUrl::FullyDecoded);
    // The '+' signs survive decoding as literal characters and the ampersand comes back whole, so
    // only the ampersand and 'ö' were percent-encoded.
    EXPECT_EQ(value, QStringLiteral("download+Bodoni+&+Söhne+Sans+Font"));
}

// The 'GOOGLE' row shows the engine key is matched regardless of case. Yahoo takes the words under
// 'p', the others under 'q'.
INSTANTIATE_TEST_SUITE_P(Engines, WebSearch,
                         ::testing::Values(SearchCase{"google", "www.google.com", "q"},
                                           SearchCase{"yahoo", "search.yahoo.com", "p"},
                                           SearchCase{"bing", "www.bing.com", "q"},
                                           SearchCase{"GOOGLE", "www.google.com", "q"}));

TEST(WebSearch, PlainWordsAreJoinedUnchanged) {
    EXPECT_EQ(gm::engineSearchURL("google", "Helvetica Neue Bold", {}),
              "https://www.google.com/search?q=download+Helvetica+Neue+Bold+Font");
}

// Any key other than the three engines, 'default' included, returns the site page unchanged, its
// own query untouched.
TEST(WebSearch, DefaultAndUnknownKeysOpenTheSitePageUnchanged) {
    const QString page = "https://fonts.example/result?ref=12&name=Futura";
    EXPECT_EQ(gm::engineSearchURL("default", "Futura", page), page);
    EXPECT_EQ(gm::engineSearchURL("altavista", "Futura", page), page);
}

TEST(WebSearch, OpensAtOnceWhenTheNetworkAnswers) {
    Recorder rec;
    // Google's host and every other name resolve to different addresses, so the network counts as
    // reachable and the page opens without an alert.
    platform::setResolverForTesting(
        [](const QString& host) { return host.contains("google") ? "1.2.3.4" : "5.6.7.8"; });
    gm::gPREF_searchDomain = "google";
    gm::searchInternet("Futura", "https://fonts.example/p");
    platform::setResolverForTesting({});
    EXPECT_TRUE(rec.alerts.empty());
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0].host(), "www.google.com");
}

TEST(WebSearch, UnreachableNetworkAsksAndOpensOnlyOnProceed) {
    // Every name resolves to the same address, which networkIsAvailable treats as no network, so
    // searchInternet asks before opening.
    platform::setResolverForTesting([](const QString&) { return QStringLiteral("10.0.0.1"); });
    gm::gPREF_searchDomain = "bing";
    {
        Recorder rec;
        // press() answers the next alert by the caption of the button to press.
        rec.press("Cancel");
        gm::searchInternet("Futura", {});
        ASSERT_EQ(rec.alerts.size(), 1u);
        EXPECT_EQ(rec.alerts[0].message, "Internet Connection Unavailable");
        EXPECT_EQ(rec.alerts[0].explanation,
                  "An interent connection may not be available. Do you want to try anyway?");
        EXPECT_EQ(rec.alerts[0].actionCaption, "Proceed");
        EXPECT_TRUE(rec.opened.empty());
    }
    {
        Recorder rec;
        rec.press("Proceed");
        gm::searchInternet("Futura", {});
        ASSERT_EQ(rec.opened.size(), 1u);
        EXPECT_EQ(rec.opened[0].host(), "www.bing.com");
    }
    platform::setResolverForTesting({});
}

TEST(NetworkIsAvailable, NeedsTwoDifferentNonEmptyAddresses) {
    // The site's host and the reference host must both resolve, and to different addresses. The
    // cases show that equal addresses, an empty site address, or both empty all give false.
    auto check = [](std::function<QString(const QString&)> resolver) {
        platform::setResolverForTesting(std::move(resolver));
        const bool up = gm::networkIsAvailable("fonts.example");
        platform::setResolverForTesting({});
        return up;
    };
    EXPECT_TRUE(check([](const QString& h) { return h == "fonts.example" ? "1.1.1.1" : "2.2.2.2"; }));
    EXPECT_FALSE(check([](const QString&) { return "1.1.1.1"; }))
        << "one address for every name is a captive resolver";
    EXPECT_FALSE(check([](const QString& h) { return h == "fonts.example" ? "" : "2.2.2.2"; }));
    EXPECT_FALSE(check([](const QString&) { return ""; }));
}

// ---- glyph bounds ----------------------------------------------------------------------

namespace {
// A w by h picture filled with one colour.
platform::PicturePtr filled(int w, int h, QColor c) {
    auto p = platform::Picture::create(w, h);
    p->image().fill(c);
    return p;
}
} // namespace

TEST(GlyphBounds, OnlyTheRedComponentCounts) {
    // Pure red equals the white background in its red component, so no pixel counts as ink. The
    // bounds come back as the picture's edges: 0, 0, 19 and 9 for 20 by 10.
    auto pic = filled(20, 10, QColor(255, 0, 0));
    const QColor bg(255, 255, 255);
    EXPECT_EQ(gm::getCharTop(pic, bg), 0);
    EXPECT_EQ(gm::getCharLeft(pic, bg), 0);
    EXPECT_EQ(gm::getCharRight(pic, bg), 19);
    EXPECT_EQ(gm::getCharBottom(pic, bg), 9);
}

TEST(GlyphBounds, ASinglePixelIsFoundFromEverySide) {
    auto pic = filled(12, 12, Qt::white);
    // Cyan has red 0, unlike the background's 255, so this single pixel is found from all four
    // sides.
    pic->setPixel(5, 7, QColor(0, 255, 255));
    const QColor bg(255, 255, 255);
    EXPECT_EQ(gm::getCharLeft(pic, bg), 5);
    EXPECT_EQ(gm::getCharTop(pic, bg), 7);
    EXPECT_EQ(gm::getCharRight(pic, bg), 5);
    EXPECT_EQ(gm::getCharBottom(pic, bg), 7);
}

TEST(GlyphBounds, FramesARenderedGlyph) {
    auto pic = filled(80, 80, Qt::white);
    {
        QPainter p(&pic->image());
        QFont f("DejaVu Sans");
        f.setPixelSize(48);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 80, 80), Qt::AlignCenter, "H");
    }
    // The glyph's bounds, measured independently from the painted pixels.
    QRect ink;
    // Ink is any pixel whose red is not 255, the same rule the helpers apply against a white
    // background.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            if (qRed(pic->image().pixel(x, y)) != 255)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    const QColor bg(255, 255, 255);
    EXPECT_EQ(gm::getCharLeft(pic, bg), ink.left());
    EXPECT_EQ(gm::getCharTop(pic, bg), ink.top());
    EXPECT_EQ(gm::getCharRight(pic, bg), ink.right());
    EXPECT_EQ(gm::getCharBottom(pic, bg), ink.bottom());
    // The glyph must stay clear of the edges, so that matching bounds cannot come from the edge
    // result given when no ink is found.
    EXPECT_GT(ink.left(), 5);
    EXPECT_LT(ink.right(), 75);
}

TEST(GlyphBounds, EmptyOrMissingPicturesExamineNothing) {
    auto empty = platform::Picture::create(0, 0);
    // A 0 by 0 picture gives 0 for top and -1 for right, its edges as when no ink is found, and a
    // null picture gives 0.
    EXPECT_EQ(gm::getCharTop(empty, Qt::white), 0);
    EXPECT_EQ(gm::getCharRight(empty, Qt::white), -1);
    EXPECT_EQ(gm::getCharBottom(nullptr, Qt::white), 0);
}

// ---- screen-grab helper ----------------------------------------------------------------

TEST(LaunchGrab, RunsTheBundleHelperWithThePathAsOneArgument) {
    // A stand-in for ImageMagick's import records what the helper hands it.
    QTemporaryDir dir;
    const QString record = dir.filePath("args.txt");
    // A script named import, found first on PATH because the test's folder is put in front, writes
    // each argument it gets on its own line into the record file.
    const QString fake = dir.filePath("import");
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                    .arg(record)
                    .toUtf8());
    }
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + savedPath);
    // Points executableFile at the built program, so the bundle's helper can be located from it.
    platform::setExecutableFileForTesting(GS_EXECUTABLE);

    // The file name holds a blank, an ampersand and a command substitution; if a shell read the
    // path, 'pwned' would be created in the folder.
    const QString target = dir.filePath("Screenshot 1 & $(touch pwned).png");
    gm::LaunchGrab({target});
    // The helper writes its arguments a line at a time: read the whole record each time.
    const auto recorded = [&record] {
        QFile f(record);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };
    const QStringList expected{"-window", "root", target};
    (void)QTest::qWaitFor([&] { return recorded() == expected; }, testsupport::kEventBoundMs);
    EXPECT_EQ(recorded(), expected);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned"))) << "the path never reaches a shell";

    qputenv("PATH", savedPath);
    platform::setExecutableFileForTesting({});
}

TEST(NetworkIsAvailable, TheReferenceNameIsOneThatAlwaysResolves) {
    // With no settings file present, the built-in reference host is used.
    EXPECT_EQ(gm::referenceHost(), "example.com");
}

// The service settings are read at start: a pipe in place of one of their files gives the
// built-in values at once, where reading it would wait for a writer for ever.
TEST(ServiceSettings, APipeInPlaceOfASettingsFileGivesTheBuiltInValues) {
    const QString maker = QCoreApplication::organizationName();
    // A maker of this test's own, so that no real settings are touched.
    QCoreApplication::setOrganizationName("GlyphscoutPipeTest" +
                                          QString::number(QCoreApplication::applicationPid()));
    const QString programFile = QSettings().fileName(); // asked before any pipe is there
    const QString folder = QFileInfo(programFile).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // QSettings on Unix reads both the program's file and the organization's file, folder plus
    // '.conf'; each is replaced by a pipe in turn.
    for (const QString& file : {programFile, folder + ".conf"}) {
        SCOPED_TRACE(file.toStdString());
        {
            testsupport::PipeWatchdog pipe(file);
            ASSERT_TRUE(pipe.made());
            EXPECT_EQ(gm::referenceHost(), "example.com");
            // uploadAccountName reads the same settings, so its built-in value shows the pipe was
            // skipped there too.
            EXPECT_EQ(platform::uploadAccountName(), "letterhound-glyphscout");
            EXPECT_FALSE(pipe.hadToFree()) << "the settings waited on the pipe";
        }
        // Removes the pipe before the next case, so only one settings file is a pipe at a time.
        QFile::remove(file);
    }
    // A regular file is read as ever.
    {
        QSettings settings;
        // Written through QSettings so the file lands where the reader looks; leaving the scope
        // flushes it before the read below.
        settings.setValue("services/referenceHost", "reference.invalid");
    }
    EXPECT_EQ(gm::referenceHost(), "reference.invalid");
    QFile::remove(programFile);
    QDir().rmdir(folder);
    // Restores the organization name, so later tests use their usual settings files.
    QCoreApplication::setOrganizationName(maker);
}
