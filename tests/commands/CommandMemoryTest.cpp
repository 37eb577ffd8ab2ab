// What the window holds in memory after its colour commands and a turn: the pictures and the
// undo record, and once the buffers reused within a burst of commands have gone idle, nothing
// beside them. Read from the process's resident set in /proc.
#include "bench/ProcessMemory.h"
#include "pixels/PixelBuffers.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/support/HeldPictures.h"
#include "tests/support/NoQuarantine.h"

#include <QPainter>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace gm = GlobalModule;
using platform::PicturePtr;

namespace {

// 12 megapixels: well above the size whose buffers are pooled, small enough for a quick test.
constexpr int kWidth = 4000, kHeight = 3000;
constexpr double kPictureMB = double(kWidth) * kHeight * 4 / 1048576.0;

// What the process may hold beside the pictures, in pictures: the sanitizer's shadow of the
// memory it watches, the allocator's own. An idle picture-sized buffer is well over it.
constexpr double kSlack = 0.5;

PicturePtr photo() {
    PicturePtr pic = platform::Picture::create(kWidth, kHeight);
    QPainter p(&pic->image());
    for (int y = 0; y < kHeight; y += 200)
        p.fillRect(0, y, kWidth, 90, QColor(40, 90, 160));
    return pic;
}

class Memory : public commandstest::Window {
  protected:
    static void SetUpTestSuite() {
        commandstest::Window::SetUpTestSuite();
        platform::setIdleBufferMsForTesting(300);
    }
    static void TearDownTestSuite() { platform::setIdleBufferMsForTesting(platform::kIdleBufferMs); }

    void SetUp() override {
        commandstest::Window::SetUp();
        gm::gUndoMgr->clearUndo();
        settle();
        platform::releaseIdleBuffers();
        trimmed();
        before = bench::statusMB("RssAnon:");
    }

    void TearDown() override {
        w->closeImage();
        gm::gUndoMgr->clearUndo();
        commandstest::Window::TearDown();
    }

    static void trimmed() {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }

    // Resident above what the process held before the picture opened, in pictures. The
    // anonymous pages only: the pages of files mapped (code) come and go with the machine's load.
    double restingPictures() {
        settle();
        // The buffers a burst of commands would reuse go back once idle.
        testsupport::settleUntil([] { return platform::idleBuffersForTesting() == 0; });
        trimmed();
        return (bench::statusMB("RssAnon:") - before) / kPictureMB;
    }

    double heldPictures() const {
        return testsupport::heldPixelBytes(*w) / 1048576.0 / kPictureMB;
    }

    double before = 0;
};

// A colour command makes one new picture (the record keeps the old one); nothing is made ready
// beside it for a next command, which would double its peak and stay while the picture rests.
TEST_F(Memory, AColourCommandTakesOnePictureAndKeepsNothingIdle) {
    open(photo());
    settle();
    restingPictures();
    const double resident = bench::statusMB("VmRSS:");
    bench::resetPeak();
    w->_ImageInvert_Action();
    settle();
    const double peak = (bench::statusMB("VmHWM:") - resident) / kPictureMB;
    EXPECT_LT(peak, 1 + kSlack) << "Invert's peak, in pictures above the open picture at rest";
    EXPECT_EQ(platform::idleBuffersForTesting(), 0) << "no buffer is made ready for a next command";
    EXPECT_NEAR(heldPictures(), 2.0, 0.01);
    EXPECT_LT(restingPictures(), heldPictures() + kSlack);
}

// A burst of commands reuses the buffers it lets go of; once it rests only the pictures and the
// record remain.
TEST_F(Memory, AfterCommandsAndATurnOnlyThePicturesAndTheirRecordStay) {
    open(photo());
    w->_ImageConvertColorToGrayscale_Action();
    settle();
    w->_ImageInvert_Action();
    settle();
    w->_ImageInvert_Action();
    settle();
    w->_ImageAutoAdjust_Action();
    settle();
    EXPECT_NEAR(heldPictures(), 3.0, 0.01) << "as loaded, the record and the picture";
    EXPECT_LT(restingPictures(), heldPictures() + kSlack);
    w->_RotateLeft_Action();
    settle();
    EXPECT_LT(restingPictures(), heldPictures() + kSlack);
    w->closeImage();
    gm::gUndoMgr->clearUndo();
    EXPECT_LT(restingPictures(), kSlack) << "nothing stays once the picture is closed";
}

// Large pictures of the kinds a user opens, decoded by their libraries on the workers, worked on and
// closed: the process then rests as a fresh one does. What the decoders and commands left in the
// allocator's free lists goes back with the pictures; the test gives nothing back itself.
TEST_F(Memory, AfterClosingLargePicturesTheProcessRestsAsAFreshOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (const char* kind : {"jpg", "png", "jpg"}) {
        files << dir.filePath(QStringLiteral("scan%1.%2").arg(files.size()).arg(QLatin1String(kind)));
        ASSERT_TRUE(photo()->image().save(files.last(), nullptr, 90));
    }
    settle();
    trimmed();
    // The window as a fresh program has it, before its first picture.
    const double fresh = bench::statusMB("VmRSS:");
    for (const QString& file : files) {
        QCoro::Task<> opening = w->openImageFile(file);
        QCoro::waitFor(std::move(opening));
        ASSERT_TRUE(w->theCurrentImage) << file.toStdString();
        w->_ImageInvert_Action();
        settle();
        w->_ImageAutoAdjust_Action();
        settle();
        w->_Scale200_Action();
        settle();
        w->_RotateLeft_Action();
        settle();
        w->_FileClose_Action();
        settle();
    }
    ASSERT_FALSE(w->theCurrentImage);
    ASSERT_TRUE(testsupport::settleUntil([] { return platform::idleBuffersForTesting() == 0; }));
    settle();
    const double rest = bench::statusMB("VmRSS:");
    EXPECT_LT(rest, fresh * 1.10) << "resting " << rest - fresh << " MB above the fresh window (" << fresh
                                  << " MB)";
}

} // namespace
