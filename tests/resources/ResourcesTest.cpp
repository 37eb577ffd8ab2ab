/*
 * Tests the Resources accessors, which return shared picture and sound objects read from the
 * bundle's resources folder. Tables of rows drive parameterised suites that check identity and
 * size, how each picture is prepared, retry after a missing or spoiled file, cached objects
 * outliving their files, masks taken from partner pictures, a missing resources folder, and
 * pictures served while a user's decode holds the worker. ResourcesTest empties the caches around
 * each test and points the executable at the built bundle. A ScratchBundle then points it at a
 * temporary copy, and it must be created before the first accessor call because loaded objects
 * stay cached.
 */
#include "resources/Resources.h"
#include "formats/PictureIO.h"
#include "platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using platform::PicturePtr;
using platform::SoundPtr;

namespace {

// AsStored pictures have no mask and transparent 0, Masked ones report hasMask(), and
// WhiteTransparent ones have transparent set to 1.
enum class Made { AsStored, Masked, WhiteTransparent };

// One picture row: name labels the test instance and failure messages, and file is the entry in
// the resources folder that a ScratchBundle leaves out, removes or spoils.
struct PictureCase {
    const char* name;
    PicturePtr (*accessor)();
    const char* file;
    QSize size; // empty where nothing fixes it
    Made made = Made::AsStored;
};

// Shared size of every eraser, select and hand button state.
const QSize kButton(37, 22);

// File names do not always follow the accessor's name, as idwindow1 reading id-window.pct shows.
// SpoiledFile finds rows by file, so each file it spoils must appear here.
const PictureCase kPictures[] = {
    {"general_mask", Resources::general_mask, "general_mask.pct", {}},
    {"general", Resources::general, "general.pct", {}, Made::Masked},
    {"splash_mask", Resources::splash_mask, "splash_mask.pct", {555, 357}},
    {"splash", Resources::splash, "splash.pct", {555, 357}, Made::Masked},
    {"search_options_mask", Resources::search_options_mask, "search_options_mask.pct", {}},
    {"search_options", Resources::search_options, "search_options.pct", {}, Made::Masked},
    {"macbackground", Resources::macbackground, "macbackground.pct", {}},
    {"idwindowmask", Resources::idwindowmask, "id-window-mask.pct", {349, 144}},
    {"idwindow1", Resources::idwindow1, "id-window.pct", {349, 144}},
    {"cancel", Resources::cancel, "cancel.pct", {16, 16}, Made::WhiteTransparent},
    {"cancelover", Resources::cancelover, "cancelover.pct", {16, 16}, Made::WhiteTransparent},
    {"leftshadow", Resources::leftshadow, "left-shadow.pct", {}},
    {"bottomleftshadow", Resources::bottomleftshadow, "bottom-left-shadow.pct", {}},
    {"bottomshadow", Resources::bottomshadow, "bottom-shadow.pct", {}},
    {"toprightshadow", Resources::toprightshadow, "top-right-shadow.pct", {}},
    {"rightshadow", Resources::rightshadow, "right-shadow.pct", {}},
    {"topleftshadow", Resources::topleftshadow, "top-left-shadow.pct", {}},
    {"topshadow", Resources::topshadow, "top-shadow.pct", {}},
    {"bottomrightshadow", Resources::bottomrightshadow, "bottom-right-shadow.pct", {}},
    {"eraserdisabled", Resources::eraserdisabled, "eraser-disabled.png", kButton},
    {"eraserover", Resources::eraserover, "eraser-over.pct", kButton},
    {"eraserdown", Resources::eraserdown, "eraser-down.png", kButton},
    {"erasernormal", Resources::erasernormal, "eraser-normal.png", kButton},
    {"selectdisabled", Resources::selectdisabled, "select-disabled.pct", kButton},
    {"selectdown", Resources::selectdown, "select-down.png", kButton},
    {"selectover", Resources::selectover, "select-over.png", kButton},
    {"selectnormal", Resources::selectnormal, "select-normal.png", kButton},
    {"handdisabled", Resources::handdisabled, "hand-disabled.pct", kButton},
    {"handdown", Resources::handdown, "hand-down.pct", kButton},
    {"handover", Resources::handover, "hand-over.png", kButton},
    {"handnormal", Resources::handnormal, "hand-normal.png", kButton},
    {"question_icon", Resources::question_icon, "question_icon.png", {}},
    {"tipsguide", Resources::tipsguide, "tips-guide.png", {85, 85}},
    {"startPic", Resources::startPic, "startPic.png", {559, 341}},
    {"help_viewer", Resources::help_viewer, "help_viewer.png", {85, 85}},
};

// One sound row, with the same roles for name and file as PictureCase.
struct SoundCase {
    const char* name;
    SoundPtr (*accessor)();
    const char* file;
};

const SoundCase kSounds[] = {
    {"photoShutter", Resources::photoShutter, "photoShutter.aiff"},
    {"Tink", Resources::Tink, "Tink.aiff"},
};

// Instance names come from the row's name, so every name must be a valid gtest identifier and
// unique within its table.
template <typename T> std::string caseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}
// Failures name the row, not its bytes.
template <typename T>
requires requires(const T& row) {
    // The constraint limits this overload to row types with a name member; gtest finds it by
    // argument-dependent lookup because the rows are declared in this same namespace.
    row.name;
}
void PrintTo(const T& row, std::ostream* os) {
    *os << row.name;
}

// Every test starts with empty caches and the executable inside the built bundle.
class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Resources::resetForTesting();
        platform::setExecutableFileForTesting(GS_EXECUTABLE);
    }
    // Emptying the caches again keeps objects loaded from a deleted scratch bundle out of later
    // tests; the executable override is cleared here, not by ScratchBundle.
    void TearDown() override {
        Resources::resetForTesting();
        platform::setExecutableFileForTesting({});
    }
};

// A bundle of our own in a temporary folder, whose files the test may take away, put
// back or spoil; the executable is pretended to lie in it.
class ScratchBundle {
  public:
    // leaveOut names files left uncopied, and withResources set to false creates only
    // Contents/bin, leaving no resources folder at all.
    explicit ScratchBundle(const QStringList& leaveOut = {}, bool withResources = true) {
        QDir root(m_dir.path());
        root.mkpath("Contents/bin");
        platform::setExecutableFileForTesting(root.filePath("Contents/bin/glyphscout"));
        if (withResources)
            makeResources(leaveOut);
    }
    QString resources() const { return QDir(m_dir.path()).filePath("Contents/Resources"); }
    void makeResources(const QStringList& leaveOut = {}) {
        QDir(m_dir.path()).mkpath("Contents/Resources");
        const QDir built(GS_RESOURCES_DIR);
        // Copies every regular file of the built resources folder except those in leaveOut.
        for (const QString& name : built.entryList(QDir::Files))
            if (!leaveOut.contains(name))
                QFile::copy(built.filePath(name), QDir(resources()).filePath(name));
    }
    void putBack(const QString& name) const {
        // QFile::copy does not overwrite an existing file, so any spoiled copy is removed first;
        // removing a file that is absent is ignored.
        QFile::remove(QDir(resources()).filePath(name));
        ASSERT_TRUE(QFile::copy(QDir(GS_RESOURCES_DIR).filePath(name), QDir(resources()).filePath(name)));
    }
    // Fails the test if the file was not there to remove.
    void remove(const QString& name) const { ASSERT_TRUE(QFile::remove(QDir(resources()).filePath(name))); }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(resources()).filePath(name));
        // Truncates, so a shorter spoiled file leaves none of the good bytes behind.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

  private:
    QTemporaryDir m_dir;
};

QByteArray builtFile(const QString& name) {
    QFile f(QDir(GS_RESOURCES_DIR).filePath(name));
    // An unreadable built file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares only the RGB bits and ignores alpha; an image with no pixels gives true.
bool allPixels(const QImage& image, QRgb rgb) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) != (rgb & 0xffffffu))
                return false;
    return true;
}

// ---- Every picture of the bundle ----

class BundlePicture : public ResourcesTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BundlePicture, loadsOnceAndKeepsItsIdentity) {
    const PictureCase& c = GetParam();
    const PicturePtr first = c.accessor();
    ASSERT_NE(first, nullptr) << c.file;
    // Compares pointers, so the second call must return the cached object, not an equal copy.
    EXPECT_EQ(first, c.accessor()) << "a second call must return the very same object";
    // The size is checked only where the row gives one.
    if (!c.size.isEmpty()) {
        EXPECT_EQ(QSize(first->width(), first->height()), c.size);
    }
    EXPECT_GT(first->width(), 0);
    EXPECT_GT(first->height(), 0);
}

TEST_P(BundlePicture, isPreparedOnlyAsItsTableSays) {
    const PictureCase& c = GetParam();
    const PicturePtr pic = c.accessor();
    ASSERT_NE(pic, nullptr);
    // transparent is 1 only for WhiteTransparent rows, and a mask exists only for Masked rows.
    EXPECT_EQ(pic->transparent, c.made == Made::WhiteTransparent ? 1 : 0);
    EXPECT_EQ(pic->hasMask(), c.made == Made::Masked);
}

TEST_P(BundlePicture, missingFileGivesNoneUntilItIsPutInPlace) {
    const PictureCase& c = GetParam();
    // Only this row's file is left out of the scratch copy.
    ScratchBundle bundle({c.file});
    EXPECT_EQ(c.accessor(), nullptr);
    // A failed load is not remembered, so the second call looks for the file again.
    EXPECT_EQ(c.accessor(), nullptr) << "still missing";
    bundle.putBack(c.file);
    const PicturePtr pic = c.accessor();
    ASSERT_NE(pic, nullptr) << "a picture that failed is tried again at the next call";
    // A picture loaded after a retry is prepared just as a first load would be.
    EXPECT_EQ(pic->transparent, c.made == Made::WhiteTransparent ? 1 : 0);
    EXPECT_EQ(pic->hasMask(), c.made == Made::Masked);
}

TEST_P(BundlePicture, loadedPictureNoLongerTouchesTheDisk) {
    const PictureCase& c = GetParam();
    // The scratch copy lets the test remove a file without touching the build.
    ScratchBundle bundle;
    const PicturePtr pic = c.accessor();
    ASSERT_NE(pic, nullptr);
    bundle.remove(c.file);
    // Still the same object after its file is gone, so it is served from the cache.
    EXPECT_EQ(c.accessor(), pic);
}

INSTANTIATE_TEST_SUITE_P(Resources, BundlePicture, ::testing::ValuesIn(kPictures), caseName<PictureCase>);

// ---- Masks drawn from partner pictures ----

struct MaskCase {
    const char* name;
    PicturePtr (*picture)();
    PicturePtr (*mask)();
    const char* pictureFile;
    const char* maskFile;
};

// Pairs each Masked row of kPictures with the picture whose file holds its mask.
const MaskCase kMasks[] = {
    {"general", Resources::general, Resources::general_mask, "general.pct", "general_mask.pct"},
    {"splash", Resources::splash, Resources::splash_mask, "splash.pct", "splash_mask.pct"},
    {"search_options", Resources::search_options, Resources::search_options_mask, "search_options.pct",
     "search_options_mask.pct"},
};

class MaskPartner : public ResourcesTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskPartner, pictureFirstLoadsItsPartnerOnce) {
    const MaskCase& c = GetParam();
    ScratchBundle bundle;
    const PicturePtr pic = c.picture();
    ASSERT_NE(pic, nullptr);
    // The partner was loaded on the way: its file is no longer needed.
    bundle.remove(c.maskFile);
    // Succeeds only because loading the picture already cached the partner.
    const PicturePtr partner = c.mask();
    ASSERT_NE(partner, nullptr);
    ASSERT_TRUE(pic->hasMask());
    // Both sides are converted to RGB32, so a difference in pixel format alone cannot fail the
    // comparison.
    EXPECT_EQ(pic->mask(false)->image().convertToFormat(QImage::Format_RGB32),
              partner->image().convertToFormat(QImage::Format_RGB32));
}

TEST_P(MaskPartner, partnerLoadedFirstIsTheOneDrawn) {
    const MaskCase& c = GetParam();
    ScratchBundle bundle;
    const PicturePtr partner = c.mask();
    ASSERT_NE(partner, nullptr);
    // Spoil the partner's file: the picture must use the object already loaded.
    bundle.remove(c.maskFile);
    // The mask file now holds the picture's bytes, so a mask read again from disk would differ
    // from partner.
    bundle.write(c.maskFile, builtFile(c.pictureFile));
    const PicturePtr pic = c.picture();
    ASSERT_NE(pic, nullptr);
    // The cached partner is the one the picture used.
    EXPECT_EQ(c.mask(), partner);
    EXPECT_EQ(pic->mask(false)->image().convertToFormat(QImage::Format_RGB32),
              partner->image().convertToFormat(QImage::Format_RGB32));
}

TEST_P(MaskPartner, missingPartnerLeavesThePictureOpaque) {
    const MaskCase& c = GetParam();
    // Only the partner's file is missing.
    ScratchBundle bundle({c.maskFile});
    const PicturePtr pic = c.picture();
    ASSERT_NE(pic, nullptr);
    // The picture still loads with a mask, and every RGB value in that mask is black.
    ASSERT_TRUE(pic->hasMask());
    EXPECT_TRUE(allPixels(pic->mask(false)->image(), qRgb(0, 0, 0)));
    EXPECT_EQ(c.mask(), nullptr);
    // The partner turning up later does not re-mask a picture already loaded.
    bundle.putBack(c.maskFile);
    // The partner loads once its file is back, as any missing picture does.
    EXPECT_NE(c.mask(), nullptr);
    EXPECT_EQ(c.picture(), pic);
    // The already cached picture keeps its all-black mask.
    EXPECT_TRUE(allPixels(pic->mask(false)->image(), qRgb(0, 0, 0)));
}

INSTANTIATE_TEST_SUITE_P(Resources, MaskPartner, ::testing::ValuesIn(kMasks), caseName<MaskCase>);

TEST_F(ResourcesTest, splashMaskGivesTheSplashItsRoundedShape) {
    const QImage shown = Resources::splash()->composed();
    // The composed splash is transparent at its corner and opaque at its centre.
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << "corner outside the shape";
    EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

TEST_F(ResourcesTest, whiteOfTheCloseBoxShowsThrough) {
    for (auto accessor : {Resources::cancel, Resources::cancelover}) {
        const QImage shown = accessor()->composed();
        EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
        // In the 16 by 16 close box, (0, 0) is a corner and (8, 8) is the centre.
        EXPECT_EQ(qAlpha(shown.pixel(8, 8)), 255);
    }
}

// ---- Sounds ----

class BundleSound : public ResourcesTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(BundleSound, loadsOnceAndKeepsItsIdentity) {
    const SoundCase& c = GetParam();
    const SoundPtr sound = c.accessor();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound, c.accessor());
    // The sound has 44100 samples per second and between 4410 and 44100 frames, i.e. it lasts more
    // than a tenth of a second and less than one second.
    EXPECT_EQ(sound->sampleRate(), 44100);
    EXPECT_GT(sound->frames(), 44100 / 10);
    EXPECT_LT(sound->frames(), 44100);
}

TEST_P(BundleSound, missingAtFirstCallStaysMissing) {
    const SoundCase& c = GetParam();
    ScratchBundle bundle({c.file});
    EXPECT_EQ(c.accessor(), nullptr);
    bundle.putBack(c.file);
    // Unlike pictures, a sound that failed once is not looked for again, even once its file is
    // back.
    EXPECT_EQ(c.accessor(), nullptr) << "a sound is tried once only";
}

TEST_P(BundleSound, loadedSoundNoLongerTouchesTheDisk) {
    const SoundCase& c = GetParam();
    ScratchBundle bundle;
    const SoundPtr sound = c.accessor();
    ASSERT_NE(sound, nullptr);
    bundle.remove(c.file);
    EXPECT_EQ(c.accessor(), sound);
}

INSTANTIATE_TEST_SUITE_P(Resources, BundleSound, ::testing::ValuesIn(kSounds), caseName<SoundCase>);

// ---- The resources folder ----

TEST_F(ResourcesTest, resourcesFolderIsTheSiblingOfTheExecutablesFolder) {
    // Canonical paths are compared, so different spellings of the same folder still match.
    EXPECT_EQ(QDir(Resources::resourcesFolder()).canonicalPath(), QDir(GS_RESOURCES_DIR).canonicalPath());
}

TEST_F(ResourcesTest, noResourcesFolderGivesNoneAndIsLookedUpAgain) {
    ScratchBundle bundle({}, false);
    // The resources folder is looked up at each call, so its absence is not cached.
    EXPECT_TRUE(Resources::resourcesFolder().isEmpty());
    for (const PictureCase& c : kPictures)
        EXPECT_EQ(c.accessor(), nullptr) << c.name;
    for (const SoundCase& c : kSounds)
        EXPECT_EQ(c.accessor(), nullptr) << c.name;
    bundle.makeResources();
    for (const PictureCase& c : kPictures)
        EXPECT_NE(c.accessor(), nullptr) << c.name;
    for (const SoundCase& c : kSounds)
        EXPECT_EQ(c.accessor(), nullptr) << c.name << " was tried already";
}

// ---- The bundle's pictures never wait on a user's file ----

// A user's file decoding on a worker holds the turn of users' decodes (a hostile PICT can hold
// it for seconds); meanwhile the window paints, and every picture it asks for comes at once.
// The holder lets go when the window is done or as soon as anyone waits for the turn: the
// order tells, however slowly the machine decodes.
TEST_F(ResourcesTest, everyPictureComesWhileAUsersDecodeHoldsTheWorker) {
    std::atomic<bool> painted{false};
    std::atomic<bool> waitedFor{false};
    // The promise makes the main thread wait until the worker holds the turn before asking for
    // pictures.
    std::promise<void> held;
    std::thread worker([&] {
        platform::holdUsersDecodeTurnForTesting([&] {
            held.set_value();
            // The holder polls every millisecond and lets go either when painting is done or when
            // some thread awaits the turn; waitedFor records the second case, so a failing run
            // ends instead of hanging.
            while (!painted && !waitedFor) {
                waitedFor = platform::usersDecodeTurnAwaitedForTesting();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    });
    held.get_future().wait();
    for (const PictureCase& c : kPictures)
        EXPECT_NE(c.accessor(), nullptr) << c.name;
    painted = true;
    // The worker is joined before waitedFor is read, so its last value is final.
    worker.join();
    EXPECT_FALSE(waitedFor) << "the window waited for the user's decode to end";
}

// ---- Spoiled files ----

struct SpoiledCase {
    const char* name;
    const char* file;
    QByteArray (*spoil)(const QByteArray& good);
};

// For example, a 1000-byte file keeps its first 500 bytes.
QByteArray firstHalf(const QByteArray& good) {
    return good.left(good.size() / 2);
}
// Cut inside the headers: an AIFF without its samples, a PICT inside its pixel map's header.
QByteArray cutEarly(const QByteArray& good) {
    // AIFF files begin with "FORM", so they are cut at 54 bytes and every other file at 600.
    return good.left(good.startsWith("FORM") ? 54 : 600);
}
QByteArray garbage(const QByteArray&) {
    // The explicit length of 30 covers both joined literals and keeps the embedded zero bytes,
    // which a plain C-string constructor would stop at.
    return QByteArray("FORM\x00\x00\x00\x20"
                      "AIFFnot a sound at all",
                      30);
}
QByteArray empty(const QByteArray&) {
    return {};
}

// Tink.aiff appears in two rows under different names, and each row becomes its own test instance.
const SpoiledCase kSpoiled[] = {
    {"pictHalf", "hand-down.pct", firstHalf},
    {"pictCutEarly", "splash.pct", cutEarly},
    {"pictEmpty", "cancel.pct", empty},
    {"pngHalf", "startPic.png", firstHalf},
    {"pngGarbage", "question_icon.png", garbage},
    {"aiffGarbage", "Tink.aiff", garbage},
    {"aiffCutEarly", "photoShutter.aiff", cutEarly},
    {"aiffEmpty", "Tink.aiff", empty},
};

class SpoiledFile : public ResourcesTest, public ::testing::WithParamInterface<SpoiledCase> {};

TEST_P(SpoiledFile, givesNoneWithoutCrashing) {
    const SpoiledCase& c = GetParam();
    ScratchBundle bundle;
    // Only this file of the scratch copy is spoiled; every other file stays good.
    bundle.write(c.file, c.spoil(builtFile(c.file)));
    const QString file = QString::fromLatin1(c.file);
    // Sounds are checked only for failure, since a failed sound is never retried.
    if (file.endsWith(".aiff")) {
        // Finds the table row whose file matches, so its accessor can be called.
        const auto& sound = *std::find_if(std::begin(kSounds), std::end(kSounds),
                                          [&](const SoundCase& s) { return file == s.file; });
        EXPECT_EQ(sound.accessor(), nullptr);
    } else {
        const auto& pic = *std::find_if(std::begin(kPictures), std::end(kPictures),
                                        [&](const PictureCase& p) { return file == p.file; });
        EXPECT_EQ(pic.accessor(), nullptr);
        // Mended on disk, the picture loads at the next call.
        bundle.putBack(c.file);
        EXPECT_NE(pic.accessor(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, SpoiledFile, ::testing::ValuesIn(kSpoiled), caseName<SpoiledCase>);

} // namespace
