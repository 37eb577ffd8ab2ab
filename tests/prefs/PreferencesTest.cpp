/*
 * Checks how gm::openPrefs and gm::savePrefs load and store the preference globals through the
 * preferences file, using the PrefsFixture folders, the recorder's alerts and
 * PreferencesFile::encode and decode to build and inspect file bytes. Each case writes, damages or
 * blocks a file, calls openPrefs as a start would, then compares the globals, window bounds, menu
 * and list state, and the bytes left on disk. Many cases then change globals and call savePrefs as
 * at quit, or call resetGlobals and openPrefs again to act out the next start. Parameterised
 * suites run one scenario over the older file places, over a pipe in each place, and over a table
 * of damaged files whose expected globals come from settingsUpTo.
 */
#include "tests/prefs/PrefsFixture.h"

#include "app/GlobalModule.h"
#include "app/MenuBar1.h"
#include "identify/OCRModule.h"
#include "mainwindow/MainWindow.h"
#include "ocr/OcrEngine.h"
#include "platform/Application.h"
#include "platform/MenuItem.h"
#include "platform/RegularFile.h"
#include "platform/System.h"
#include "tests/support/PipeWatchdog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

namespace gm = GlobalModule;
using PreferencesFile::Fields;

namespace {

// Expected file contents for a fresh start whose window sits at bounds; members not set here keep
// the values a new Fields starts with. Encoded with version 2.0.0 it takes 39 bytes: a length byte
// and 5 version bytes, the update flag, 16 bytes for the four bounds, three Booleans, the search
// key as a length byte plus 7 letters, and five more Booleans, the same layout the offsets in
// junkSettings assume.
Fields defaultsAt(QRect bounds) {
    Fields f;
    f.version = "2.0.0";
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

} // namespace

using PreferencesOpen = PrefsFixture;

TEST_F(PreferencesOpen, FirstRunWritesTheDefaultsIntoTheDataFolderSilently) {
    gm::openPrefs();

    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    const QByteArray bytes = readFile(dataFile());
    // 39 is 6 version bytes + 1 flag + 16 bounds + 3 Booleans + 8 for the key "default" + 5
    // Booleans.
    EXPECT_EQ(bytes.size(), 39);
    EXPECT_EQ(PreferencesFile::decode(bytes), defaultsAt(kHomeBounds));
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_TRUE(gm::gPREF_doAutoUpdate);
    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_TRUE(gm::gPREF_doQuickStart);
    // The selection-info menu item follows gPREF_showChips: checked with the default here,
    // unchecked in the next test once showChips false has been stored.
    EXPECT_TRUE(MenuBar1::instance()->find("ViewShowSelectionInfo")->checked());
    // 64 is the row height with samples listed; the next test sees 22 once samples are stored off.
    EXPECT_EQ(MainWindow::instance()->Listbox1()->property("defaultRowHeight").toInt(), 64)
        << "the list follows the stored samples preference from the start";
}

TEST_F(PreferencesOpen, SettingsAndBoundsComeBackAtTheNextStart) {
    gm::openPrefs();
    // Every setting is moved off its default, so a field that save or open drops shows up as a
    // mismatch after the restart.
    gm::gPREF_doAutoUpdate = false;
    gm::gPREF_doListSamples = false;
    gm::gPREF_DontShowClassWindow = true;
    gm::gPREF_searchDomain = "yahoo";
    gm::gPREF_showChips = false;
    gm::gPREF_doMouseControl = true;
    gm::gPREF_doAutoAdjust = true;
    gm::gPREF_AutoResize = true;
    gm::gPREF_doQuickStart = false;
    gm::gPREF_showPercent = false;
    const QRect moved(45, 35, 680, 530);
    setWindowBounds(moved);
    gm::savePrefs();

    // The next start: globals as at process start, the window at its designed place.
    resetGlobals();
    setWindowBounds(kHomeBounds);
    gm::openPrefs();

    EXPECT_FALSE(gm::gPREF_doAutoUpdate);
    EXPECT_FALSE(gm::gPREF_doListSamples);
    EXPECT_TRUE(gm::gPREF_DontShowClassWindow);
    EXPECT_EQ(gm::gPREF_searchDomain, "yahoo");
    EXPECT_FALSE(gm::gPREF_showChips);
    EXPECT_TRUE(gm::gPREF_doMouseControl);
    EXPECT_TRUE(gm::gPREF_doAutoAdjust);
    EXPECT_TRUE(gm::gPREF_AutoResize);
    EXPECT_FALSE(gm::gPREF_doQuickStart);
    EXPECT_TRUE(gm::gPREF_showPercent) << "always reads back on";
    EXPECT_FALSE(MenuBar1::instance()->find("ViewShowSelectionInfo")->checked());
    // The stored bounds replace the home bounds that were set just before the reopen.
    EXPECT_EQ(windowBounds(), moved);
    EXPECT_EQ(MainWindow::instance()->Listbox1()->property("defaultRowHeight").toInt(), 22);
    EXPECT_TRUE(recorder->alerts.empty());
}

TEST_F(PreferencesOpen, ASaveHoldsExactlyTheFieldsEvenAfterALongerText) {
    gm::openPrefs();
    // Saving "default" first leaves a 39-byte file; "bing" is three letters shorter, so the second
    // save must shrink the file to 36 bytes rather than overwrite the front of the old one.
    gm::gPREF_searchDomain = "default";
    gm::savePrefs();
    gm::gPREF_searchDomain = "bing";
    gm::savePrefs();

    const QByteArray bytes = readFile(dataFile());
    EXPECT_EQ(bytes.size(), 36) << "no stale bytes of the longer text remain";
    EXPECT_EQ(PreferencesFile::decode(bytes).searchDomain, "bing");
    // No .tmp side file may be left behind, and the data folder must hold the preferences file and
    // nothing else.
    EXPECT_FALSE(QFileInfo::exists(dataFile() + ".tmp"));
    EXPECT_EQ(QDir(dataFolder()).entryList(QDir::Files), QStringList{"Glyphscout Preferences"});
}

TEST_F(PreferencesOpen, AnOlderReleaseKeepsOnlyItsUpdateFlagAndSaysSoOnce) {
    // customFields holds settings unlike the defaults (update flag off, search bing, mouse control
    // on, bounds 60,30 690x540, as the other tests show); only the version is made older here.
    Fields old = customFields();
    old.version = "1.9.9";
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), PreferencesFile::encode(old));

    gm::openPrefs();

    EXPECT_FALSE(gm::gPREF_doAutoUpdate) << "the one setting taken from the old file";
    EXPECT_TRUE(gm::gPREF_doListSamples);
    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_TRUE(gm::gPREF_doQuickStart);
    EXPECT_FALSE(gm::gPREF_doMouseControl);
    EXPECT_EQ(windowBounds(), kHomeBounds) << "old bounds are not applied";
    Fields rewritten = defaultsAt(kHomeBounds);
    rewritten.doAutoUpdate = false;
    // The old file is rewritten during the start: defaults at the home bounds, with the old update
    // flag kept.
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())), rewritten);
    ASSERT_EQ(alertMessages(), QStringList{"Software Update"});
    EXPECT_EQ(recorder->alerts[0].icon, platform::AlertSpec::Note);
    EXPECT_EQ(recorder->alerts[0].explanation,
              "Glyphscout has been updated successfully. Click OK to continue...");

    // A second start reads the rewritten current-version file, so it adds no alert and the list
    // still holds only the first one.
    resetGlobals();
    gm::openPrefs();
    EXPECT_EQ(alertMessages(), QStringList{"Software Update"}) << "the next start says nothing";
}

TEST_F(PreferencesOpen, ANewerReleaseIsReadNormally) {
    Fields newer = customFields();
    newer.version = "3.0.0";
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), PreferencesFile::encode(newer));

    gm::openPrefs();

    EXPECT_EQ(gm::gPREF_searchDomain, "bing");
    EXPECT_TRUE(recorder->alerts.empty());
    // A newer version shows no update note and the file keeps its own version, since opening
    // writes nothing back.
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).version, "3.0.0") << "reading writes nothing";
}

// A file in an older place is read, left alone, and the next save goes to the data folder.
struct OlderPlace {
    const char* name;
    // Fixture member returning the path of one place the file may lie; it is called on the test
    // object through pointer-to-member syntax.
    QString (PrefsFixture::*path)() const;
};

class PreferencesPlaces : public PrefsFixture, public ::testing::WithParamInterface<OlderPlace> {};

TEST_P(PreferencesPlaces, AFileInAnOlderPlaceIsReadAndLeftAlone) {
    const QString older = (this->*GetParam().path)();
    const QByteArray original = PreferencesFile::encode(customFields());
    writeFile(older, original);

    gm::openPrefs();
    EXPECT_EQ(gm::gPREF_searchDomain, "bing");
    EXPECT_TRUE(gm::gPREF_doMouseControl);
    // These are customFields' bounds, applied because they lie on the screen.
    EXPECT_EQ(windowBounds(), QRect(60, 30, 690, 540));
    EXPECT_FALSE(QFileInfo::exists(dataFile())) << "reading moves nothing";

    gm::gPREF_searchDomain = "google";
    // The save goes to the data folder even though the settings came from an older place, and the
    // older file keeps its exact bytes.
    gm::savePrefs();
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).searchDomain, "google");
    EXPECT_EQ(readFile(older), original);

    resetGlobals();
    // With a file in the data folder and one in the older place, the data folder's file is the one
    // read.
    gm::openPrefs();
    EXPECT_EQ(gm::gPREF_searchDomain, "google") << "the data folder wins from then on";
}

// The name member becomes the test-name suffix, so each place shows as its own test, e.g.
// Places/PreferencesPlaces.AFileInAnOlderPlaceIsReadAndLeftAlone/BesideTheProgram.
INSTANTIATE_TEST_SUITE_P(Places, PreferencesPlaces,
                         ::testing::Values(OlderPlace{"PreferencesFolder", &PrefsFixture::prefsFolderFile},
                                           OlderPlace{"BesideTheProgram", &PrefsFixture::besideProgramFile}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesOpen, ThePreferencesFolderIsTriedBeforeTheProgramFolder) {
    Fields inPrefs = customFields();
    inPrefs.searchDomain = "yahoo";
    // The two files differ only in the search key, so the key read back tells which place was
    // tried first.
    writeFile(prefsFolderFile(), PreferencesFile::encode(inPrefs));
    writeFile(besideProgramFile(), PreferencesFile::encode(customFields()));

    gm::openPrefs();
    EXPECT_EQ(gm::gPREF_searchDomain, "yahoo");
}

TEST_F(PreferencesOpen, AnEmptyFileBesideTheProgramIsDeletedAndDefaultsWritten) {
    // An empty file beside the program holds no settings at all.
    writeFile(besideProgramFile(), {});

    gm::openPrefs();

    EXPECT_FALSE(QFileInfo::exists(besideProgramFile()));
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())), defaultsAt(kHomeBounds));
    EXPECT_TRUE(recorder->alerts.empty());
}

// A pipe in any of the places of the file is no file: the start neither waits on it nor
// deletes it, and goes on with the defaults, written into the data folder; so does the save
// at quit.
class PreferencesPipe : public PrefsFixture, public ::testing::WithParamInterface<OlderPlace> {};

TEST_P(PreferencesPipe, APipeInThePlaceOfTheFileIsNoFileAndTheStartGoesOn) {
    const QString place = (this->*GetParam().path)();
    QDir().mkpath(QFileInfo(place).absolutePath());
    // PipeWatchdog makes a named pipe at the given path; hadToFree turning true marks that
    // something opened it and blocked, as the failure message below reads.
    testsupport::PipeWatchdog pipe(place);
    ASSERT_TRUE(pipe.made());

    gm::openPrefs();
    EXPECT_FALSE(pipe.hadToFree()) << "the start waited on the pipe";
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_TRUE(gm::gPREF_doAutoUpdate);
    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_TRUE(gm::gPREF_doQuickStart);
    ASSERT_TRUE(platform::isRegularFile(dataFile()));
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())), defaultsAt(kHomeBounds));
    // When the pipe stood at the data file itself, the defaults now sit there as a regular file,
    // so only an older place can still hold the pipe.
    if (place != dataFile()) {
        EXPECT_TRUE(QFileInfo::exists(place) && !platform::isRegularFile(place)) << "left alone";
    }

    gm::gPREF_searchDomain = "google";
    gm::savePrefs(); // at quit
    EXPECT_FALSE(pipe.hadToFree());
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).searchDomain, "google");
    EXPECT_TRUE(recorder->alerts.empty());
}

// Unlike the older-place suite, this one also puts the pipe at the data file itself, giving three
// places.
INSTANTIATE_TEST_SUITE_P(Places, PreferencesPipe,
                         ::testing::Values(OlderPlace{"DataFolder", &PrefsFixture::dataFile},
                                           OlderPlace{"PreferencesFolder", &PrefsFixture::prefsFolderFile},
                                           OlderPlace{"BesideTheProgram", &PrefsFixture::besideProgramFile}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save writes a file of its own in place of a link to a pipe or a device, and never
// through the link.
TEST_F(PreferencesOpen, ASaveReplacesALinkToAPipeAndLeavesWhatItPointsTo) {
    // openPrefs writes a regular data file first, which is then removed and replaced by a symbolic
    // link to a pipe in the preferences folder.
    gm::openPrefs();
    const QString elsewhere = prefsFolder() + "/elsewhere";
    testsupport::PipeWatchdog pipe(elsewhere);
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(QFile::remove(dataFile()));
    ASSERT_TRUE(QFile::link(elsewhere, dataFile()));

    gm::gPREF_searchDomain = "google";
    gm::savePrefs();
    // A save that opened the link would block on the pipe and trip the watchdog.
    EXPECT_FALSE(pipe.hadToFree());
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_FALSE(platform::isRegularFile(elsewhere)) << "the pipe the link named is still a pipe";
    EXPECT_FALSE(QFileInfo(dataFile()).isSymLink());
    ASSERT_TRUE(platform::isRegularFile(dataFile()));
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).searchDomain, "google");
}

// Short and damaged files in the data folder never stop the start, never claim an update
// that did not happen, and never read a missing setting as off.
struct DamagedFile {
    const char* name;
    // Exact bytes written as the data file before the start.
    QByteArray bytes;
    Fields settings;   // what the preference globals hold after the start (bounds aside)
    bool updateNote;   // a real file of an older release
    bool rewrittenNow; // replaced by the defaults at once, not only at quit
};

class PreferencesDamaged : public PrefsFixture, public ::testing::WithParamInterface<DamagedFile> {};

// Gathers the preference globals into a Fields, leaving version and bounds untouched, so it can be
// compared with what settingsUpTo builds.
Fields globalSettings() {
    Fields f;
    f.doAutoUpdate = gm::gPREF_doAutoUpdate;
    f.doListSamples = gm::gPREF_doListSamples;
    f.showPercent = gm::gPREF_showPercent;
    f.DontShowClassWindow = gm::gPREF_DontShowClassWindow;
    f.searchDomain = gm::gPREF_searchDomain;
    f.showChips = gm::gPREF_showChips;
    f.doMouseControl = gm::gPREF_doMouseControl;
    f.doAutoAdjust = gm::gPREF_doAutoAdjust;
    f.AutoResize = gm::gPREF_AutoResize;
    f.doQuickStart = gm::gPREF_doQuickStart;
    return f;
}

// The settings of customFields() up to field `whole` (1 is the version), the defaults after.
Fields settingsUpTo(int whole) {
    const Fields c = PrefsFixture::customFields();
    // Starts from the defaults with an empty version and zero bounds, then copies each custom
    // value whose field the cut file still holds whole. Fields 3 to 6 are the four bounds and
    // field 8 is showPercent, so none of them is copied; e.g. cut(28) maps to settingsUpTo(9),
    // which holds the custom flag, samples and class-window settings but the default search,
    // because field 10, the key, is cut partway.
    Fields f = defaultsAt(QRect(0, 0, 0, 0));
    f.version.clear();
    f.left = f.top = f.width = f.height = 0;
    if (whole >= 2)
        f.doAutoUpdate = c.doAutoUpdate;
    if (whole >= 7)
        f.doListSamples = c.doListSamples;
    if (whole >= 9)
        f.DontShowClassWindow = c.DontShowClassWindow; // field 8 always reads back on
    if (whole >= 10)
        f.searchDomain = c.searchDomain;
    if (whole >= 11)
        f.showChips = c.showChips;
    if (whole >= 12)
        f.doMouseControl = c.doMouseControl;
    if (whole >= 13)
        f.doAutoAdjust = c.doAutoAdjust;
    if (whole >= 14)
        f.AutoResize = c.AutoResize;
    if (whole >= 15)
        f.doQuickStart = c.doQuickStart;
    return f;
}

// Returns f with only the update flag replaced, the one stored value an older release's file may
// still pass on.
Fields withUpdateFlag(Fields f, bool flag) {
    f.doAutoUpdate = flag;
    return f;
}

// Writes the case's bytes as the data file, starts, and checks the alerts, the globals, whether
// the file was replaced during the start, and where the window ended up; a final save must leave a
// whole current-version file in every case.
TEST_P(PreferencesDamaged, StartsWithUsableSettingsAndSaysOnlyWhatHappened) {
    const DamagedFile& c = GetParam();
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), c.bytes);

    gm::openPrefs();

    EXPECT_EQ(alertMessages(), c.updateNote ? QStringList{"Software Update"} : QStringList{});
    EXPECT_EQ(globalSettings(), c.settings);
    // Cases not marked rewrittenNow must keep the damaged bytes exactly until the save at quit.
    EXPECT_EQ(readFile(dataFile()) != c.bytes, c.rewrittenNow);
    if (c.rewrittenNow) {
        EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())),
                  withUpdateFlag(defaultsAt(kHomeBounds), c.settings.doAutoUpdate));
    }
    // Whatever bounds the file held, the window must overlap the primary screen's available area
    // and be no wider than it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(windowBounds().intersects(screen)) << "the window stays on the screen";
    EXPECT_LE(windowBounds().width(), screen.width());
    // The file is whole again after the next save.
    gm::savePrefs();
    EXPECT_EQ(PreferencesFile::decode(readFile(dataFile())).version, "2.0.0");
}

// The first length bytes of the custom file; e.g. cut(6) is the length byte and the 5-character
// version, cut(7) adds the update flag, and cut(13) ends two bytes into top.
QByteArray cut(int length) {
    return PreferencesFile::encode(PrefsFixture::customFields()).left(length);
}

// Bytes no release writes: every value above 1, none a Boolean, a text length or plain ASCII.
QByteArray junk(int length) {
    // Every byte is set in the loop below, so no uninitialised byte is written to the file.
    QByteArray bytes(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        bytes[i] = char(0x80 + (i * 37) % 0x7f);
    return bytes;
}

// A whole file of `version` whose Booleans and web search are bytes no release writes.
QByteArray junkSettings(const QString& version) {
    Fields f = PrefsFixture::customFields();
    f.version = version;
    f.searchDomain = QString::fromLatin1("\xe9\xe9\xe9\xe9");
    QByteArray bytes = PreferencesFile::encode(f);
    // Offset of the search key's length byte: version length byte and text, update flag, 16 bounds
    // bytes and three Booleans; 26 for both "2.0.0" and "1.9.9".
    const int search = 1 + version.size() + 1 + 16 + 3;
    // Overwrites the update flag, found right after the version text, and the three Booleans just
    // before the key.
    for (int at : {1 + int(version.size()), search - 3, search - 2, search - 1})
        bytes[at] = '\x7a';
    // The key takes a length byte plus the four bytes set above, so search + 5 is the first
    // Boolean after it; every byte from there to the end is replaced.
    for (int at = search + 5; at < bytes.size(); ++at)
        bytes[at] = '\x02';
    return bytes;
}

// Length byte, five version characters and the flag make 7 bytes, so the file ends right after an
// older release's update flag.
QByteArray olderCutAfterItsFlag() {
    Fields f = PrefsFixture::customFields();
    f.version = "1.9.9";
    return PreferencesFile::encode(f).left(7);
}

// Each case's expected globals come from settingsUpTo with the number of fields its bytes still
// hold whole. Bytes that yield no usable version are replaced by the defaults at once, with no
// alert; older releases are replaced at once and show the update note; files of the running
// version that are short or hold junk settings keep their bytes until the next save.
INSTANTIATE_TEST_SUITE_P(
    Files, PreferencesDamaged,
    ::testing::Values(
        DamagedFile{"EmptyIsResetQuietly", {}, settingsUpTo(0), false, true},
        DamagedFile{"ALengthByteAloneIsResetQuietly", QByteArray("\x05", 1), settingsUpTo(0), false, true},
        DamagedFile{"AllOnesIsResetQuietly", QByteArray(39, '\xff'), settingsUpTo(0), false, true},
        DamagedFile{"LettersAreResetQuietly", QByteArray(600, 'A'), settingsUpTo(0), false, true},
        DamagedFile{"AVersionOfWordsIsResetQuietly",
                    QByteArray("\x04"
                               "Beta") +
                        cut(36).mid(6),
                    settingsUpTo(0), false, true},
        DamagedFile{"CutAfterTheVersionTakesTheDefaults", cut(6), settingsUpTo(1), false, false},
        DamagedFile{"CutInTheBoundsKeepsTheUpdateFlag", cut(13), settingsUpTo(2), false, false},
        DamagedFile{"CutInTheSearchKeyTakesTheDefaultSearch", cut(28), settingsUpTo(9), false, false},
        DamagedFile{"CutBeforeTheLastFieldKeepsTheRest", cut(35), settingsUpTo(14), false, false},
        DamagedFile{"HugeBoundsOfTheRunningVersion",
                    QByteArray::fromHex("05322e302e3001") + QByteArray(16, '\x7f'), settingsUpTo(1), false,
                    false},
        DamagedFile{"AnOlderReleaseCutAfterItsFlagIsStillAnUpdate", olderCutAfterItsFlag(),
                    withUpdateFlag(settingsUpTo(0), false), true, true},
        DamagedFile{"AVersionZeroZeroAloneIsResetQuietly",
                    QByteArray("\x03"
                               "0.0"),
                    settingsUpTo(0), false, true},
        DamagedFile{"AVersionZeroBeforeJunkIsResetQuietly",
                    QByteArray("\x01"
                               "0") +
                        junk(512),
                    settingsUpTo(0), false, true},
        DamagedFile{"JunkInPlaceOfTheSettingsTakesTheDefaults", junkSettings("2.0.0"), settingsUpTo(0), false,
                    false},
        DamagedFile{"AnOlderReleaseWithAJunkFlagTakesTheDefaultFlag", junkSettings("1.9.9"), settingsUpTo(0),
                    true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesOpen, AFileCutShortAppliesWhatItHoldsAndDefaultsForTheRest) {
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), cut(13)); // version, update flag, left, half of top

    gm::openPrefs();

    // The custom update flag (off) and left (60) were whole and are applied; with top cut short,
    // the other bounds stay at the home bounds.
    EXPECT_FALSE(gm::gPREF_doAutoUpdate);
    EXPECT_EQ(windowBounds(), QRect(60, kHomeBounds.top(), kHomeBounds.width(), kHomeBounds.height()))
        << "a missing bound leaves the window's own";
    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_TRUE(gm::gPREF_doQuickStart);
    EXPECT_TRUE(gm::gPREF_showPercent);
}

TEST_F(PreferencesOpen, BoundsOffEveryScreenAreIgnored) {
    Fields f = customFields();
    // Only the position is moved off screen; the custom 690x540 size is left as it was.
    f.left = 5000;
    f.top = 4000;
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), PreferencesFile::encode(f));

    gm::openPrefs();

    EXPECT_EQ(windowBounds().topLeft(), kHomeBounds.topLeft());
    EXPECT_EQ(windowBounds().size(), QSize(690, 540)) << "the size still fits and is kept";
}

TEST_F(PreferencesOpen, AnUnwritableFolderGivesTheDiskErrorNoteAndKeepsTheSettings) {
    // Root passes any permission check, so the Preferences folder is made a plain file:
    // neither the data folder nor the file can be made.
    const QString prefs = prefsFolder();
    QDir(prefs).removeRecursively();
    writeFile(prefs, "not a folder");

    gm::openPrefs();
    // The start still applies the defaults in memory and reports the failed write with one alert.
    ASSERT_EQ(alertMessages(), QStringList{"Disk Error"});
    EXPECT_EQ(recorder->alerts[0].icon, platform::AlertSpec::Note);
    EXPECT_EQ(
        recorder->alerts[0].explanation,
        "Sorry, a disk error occured while trying to save the Preferences File. The Preferences were set "
        "but not saved to disk. Click OK to continue.");
    EXPECT_TRUE(gm::gPREF_doAutoUpdate) << "the defaults are in place";

    gm::gPREF_searchDomain = "google";
    gm::savePrefs();
    // Each failed save adds another alert with the same title.
    EXPECT_EQ(alertMessages(), (QStringList{"Disk Error", "Disk Error"}));
    EXPECT_EQ(gm::gPREF_searchDomain, "google") << "nothing is lost in memory";
    // The plain file blocking the folder is left with its bytes.
    EXPECT_EQ(readFile(prefs), "not a folder");
}

TEST_F(PreferencesOpen, AFileThatCannotBeOpenedCountsAsMissing) {
    // A folder of the file's name exists but opens as no file; the older places are not tried.
    QDir().mkpath(dataFile());
    writeFile(prefsFolderFile(), PreferencesFile::encode(customFields()));

    gm::openPrefs();

    EXPECT_EQ(gm::gPREF_searchDomain, "default");
    EXPECT_EQ(alertMessages(), QStringList{"Disk Error"}) << "and it cannot be replaced either";
    // The directory is left in place rather than removed to make room for the file.
    EXPECT_TRUE(QFileInfo(dataFile()).isDir());
}

TEST_F(PreferencesOpen, AnOldSystemIsRefusedAndTheStoredSettingsAreLeftAlone) {
    const QByteArray stored = PreferencesFile::encode(customFields());
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), stored);
    int quitRequests = 0;
    // Counts quit requests instead of quitting, so the refusal can be seen without ending the test
    // process.
    platform::setQuitHandlerForTesting([&quitRequests] { ++quitRequests; });
    // An older system version value makes openPrefs refuse; another value is set straight after
    // the call, before any ASSERT could leave the test early.
    platform::setSystemVersionForTesting(0x0904);
    gm::openPrefs();
    platform::setSystemVersionForTesting(0x1068);
    platform::setQuitHandlerForTesting({});

    ASSERT_EQ(alertMessages(), QStringList{"Mac OS X Version"});
    EXPECT_EQ(recorder->alerts[0].icon, platform::AlertSpec::Stop);
    EXPECT_EQ(quitRequests, 1);
    EXPECT_FALSE(gm::gPREF_doAutoUpdate) << "nothing is read";
    // Quitting closes the main window, which saves: the empty globals must not replace the file.
    gm::savePrefs();
    EXPECT_EQ(readFile(dataFile()), stored);
    EXPECT_EQ(alertMessages(), QStringList{"Mac OS X Version"});
}

TEST_F(PreferencesOpen, WithoutOcrAutoSelectStaysOffWhateverTheFileHolds) {
    MainWindow::instance()->autoSelectBtn()->setChecked(false);
    MainWindow::instance()->autoSelectBtn()->setEnabled(false);
    // Only alerts raised from here on are counted.
    recorder->alerts.clear();
    QDir().mkpath(dataFolder());
    writeFile(dataFile(), PreferencesFile::encode(customFields()));

    gm::openPrefs();

    EXPECT_FALSE(gm::gPREF_doAutoGuess);
    EXPECT_FALSE(MainWindow::instance()->autoSelectBtn()->isChecked());
    EXPECT_FALSE(MainWindow::instance()->autoSelectBtn()->isEnabled());
    EXPECT_TRUE(recorder->alerts.empty());
}

TEST_F(PreferencesOpen, WithOcrAutoSelectStartsOn) {
    // Loads an OCR engine from the bundle's tessdata so gOCR is set when openPrefs runs.
    OCRModule::gOCR =
        platform::OcrEngine::create(QStringLiteral(GS_BUNDLE_DIR "/tessdata"), OCRModule::kLanguage);
    ASSERT_TRUE(OCRModule::gOCR) << "the bundle's OCR data";
    MainWindow::instance()->autoSelectBtn()->setChecked(false);

    gm::openPrefs();

    EXPECT_TRUE(gm::gPREF_doAutoGuess);
    EXPECT_TRUE(MainWindow::instance()->autoSelectBtn()->isChecked());
    // Drops the engine so later tests start without OCR again.
    OCRModule::gOCR.reset();
}
