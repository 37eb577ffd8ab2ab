// PDF documents: pages, their media boxes, rendering at a resolution, in this process and in
// the bundle's page drawer.
#include "formats/PdfDocument.h"
#include "formats/PictureLimit.h"
#include "platform/Desktop.h"
#include "platform/JobCancel.h"
#include "tests/support/HostilePdf.h"
#include "tests/support/Patience.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace testsupport;

namespace {

// A cancel flag that is already set when the render starts is enough for it to return no picture.
TEST(PdfDocument, aRenderInACancelledJobGivesNoPicture) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    // The scope holds for the rest of the test body, so the render below runs inside a job whose
    // flag is set.
    const JobCancelScope job(std::make_shared<std::atomic<bool>>(true));
    EXPECT_EQ(doc->render(0, 1), nullptr);
}

// ---- PDF documents: pages, their media boxes, rendering at a resolution.

TEST(PdfDocument, opensPagesWithTheirMediaBoxes) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->path(), fixture("pages.pdf"));
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageSize(0), QSizeF(200, 100));
    // Page 2 has a smaller crop box, yet its size is the 300x400 media box.
    EXPECT_EQ(doc->pageSize(1), QSizeF(300, 400)) << "the media box, not the smaller crop box";
    // A 300x400 page turned a quarter is reported as 400x300, its width and height swapped.
    EXPECT_EQ(doc->pageSize(2), QSizeF(400, 300)) << "a page turned a quarter is shown on its side";
    // Indices past the last page, and negative ones, give an empty size.
    EXPECT_TRUE(doc->pageSize(3).isEmpty());
    EXPECT_TRUE(doc->pageSize(-1).isEmpty());
}

TEST(PdfDocument, opensTheSameFromMemory) {
    const PdfDocumentPtr doc = PdfDocument::fromData(bytesOf("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->pageSize(1), QSizeF(300, 400));
    // Files refused by open are also refused when handed over as bytes.
    EXPECT_EQ(PdfDocument::fromData(bytesOf("text.pdf")), nullptr);
    EXPECT_EQ(PdfDocument::fromData(bytesOf("locked.pdf")), nullptr);
}

TEST(PdfDocument, refusesWhatIsNoReadableDocument) {
    for (const char* file : {"text.pdf", "locked.pdf", "truncated-pages.pdf", "no-such-file.pdf", "rgb.png"})
        EXPECT_EQ(PdfDocument::open(fixture(file)), nullptr) << file;
}

// Each row gives a page, a resolution, the expected image size and the pixels that must hold the
// listed colours.
struct Rendered {
    const char* name;
    int page;
    double resolution;
    QSize size;
    std::vector<Pixel> pixels;
};

// Lets gtest name a failing row by its name instead of printing the struct's bytes.
void PrintTo(const Rendered& row, std::ostream* os) {
    *os << row.name;
}

class RendersPage : public ::testing::TestWithParam<Rendered> {};

TEST_P(RendersPage, atItsResolution) {
    const Rendered& row = GetParam();
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    const PicturePtr picture = doc->render(row.page, row.resolution);
    ASSERT_NE(picture, nullptr);
    // The size is the page size times the resolution. At resolution 3, page 0 (200x100) gives
    // 600x300, and its black pixel moves from (30,30) to (90,90).
    EXPECT_EQ(picture->image().size(), row.size);
    // At resolution 1, the blue square's centre on page 2 (PDF 125,175) lands at image (125,225),
    // since y is flipped: 400 - 175 = 225. The black square outside the crop box, checked at
    // (20,380), must come out white.
    EXPECT_TRUE(pixelsMatch(picture->image(), row.pixels, 0));
}

// Page 2 (index 1) is 300x400 points with its crop box at 50..250 x 60..300 (PDF space, y up):
// a blue square at 100..150 x 150..200 inside it, a black one at 0..40 x 0..40 outside it.
INSTANTIATE_TEST_SUITE_P(
    PdfDocument, RendersPage,
    ::testing::Values(
        Rendered{"first_page_normal", 0, 1, QSize(200, 100), {{30, 30, kBlack}, {140, 80, kRed}}},
        Rendered{"first_page_high", 0, 3, QSize(600, 300), {{90, 90, kBlack}, {420, 240, kRed}}},
        Rendered{"crop_box_in_place_within_media_box_normal",
                 1,
                 1,
                 QSize(300, 400),
                 {{125, 225, kBlue}, {75, 125, kWhite}, {20, 380, kWhite}, {150, 50, kWhite}}},
        Rendered{"crop_box_in_place_within_media_box_high",
                 1,
                 3,
                 QSize(900, 1200),
                 {{375, 675, kBlue}, {225, 375, kWhite}, {60, 1140, kWhite}}},
        Rendered{"page_turned_a_quarter",
                 2,
                 1,
                 QSize(400, 300),
                 {{175, 125, kBlue}, {125, 175, kWhite}, {19, 20, kWhite}}},
        Rendered{"fractional_resolution_cuts_to_whole_pixels",
                 0,
                 0.5015,
                 QSize(100, 50),
                 {{15, 15, kBlack}, {70, 40, kRed}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same pictures drawn by the bundle's page helper, from a file and from memory.
TEST_P(RendersPage, theSameInTheHelperProcess) {
    const Rendered& row = GetParam();
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    const PdfDocumentPtr held = PdfDocument::fromData(bytesOf("pages.pdf"));
    ASSERT_TRUE(doc && held);
    // The in-process picture is made before the executable is set, so it is the reference both
    // helper pictures must equal.
    const PicturePtr here = doc->render(row.page, row.resolution);
    setExecutableFileForTesting(GS_EXECUTABLE);
    const PicturePtr fromFile = doc->render(row.page, row.resolution);
    const PicturePtr fromMemory = held->render(row.page, row.resolution);
    // Undone before the ASSERT below, so a failed assertion cannot leave the test executable set
    // for later tests.
    setExecutableFileForTesting({});
    ASSERT_TRUE(here && fromFile && fromMemory);
    EXPECT_EQ(fromFile->image(), here->image());
    EXPECT_EQ(fromMemory->image(), here->image());
}

TEST(PdfDocument, refusesPagesItCannotRender) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->render(-1, 1), nullptr);
    EXPECT_EQ(doc->render(3, 1), nullptr);
    // A resolution of zero, a negative one, NaN and infinity are all refused.
    EXPECT_EQ(doc->render(0, 0), nullptr);
    EXPECT_EQ(doc->render(0, -1), nullptr);
    EXPECT_EQ(doc->render(0, std::numeric_limits<double>::quiet_NaN()), nullptr);
    EXPECT_EQ(doc->render(0, std::numeric_limits<double>::infinity()), nullptr);
    // 200x100 points at resolution 1000 is 200000x100000 pixels.
    EXPECT_EQ(doc->render(0, 1000), nullptr) << "200000x100000 pixels are past the limit";
    // decodeJudged reports why a render failed: a size past the limit is TooLarge, while a page
    // that does not exist is NotAPicture.
    EXPECT_EQ(decodeJudged([&] { return doc->render(0, 1000); }).failure, DecodeFailure::TooLarge);
    EXPECT_EQ(decodeJudged([&] { return doc->render(3, 1); }).failure, DecodeFailure::NotAPicture);
}

// A page whose one image takes poppler half a minute: a cancel ends its helper at once.
TEST(PdfDocument, aCancelEndsARenderInsideOneHugeImage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge-image.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The page is only 200x100, but the image drawn on it is 40000x40000.
    file.write(testsupport::hostilePdf(QSizeF(200, 100), QSize(40000, 40000)));
    file.close();
    const PdfDocumentPtr doc = PdfDocument::open(path);
    ASSERT_NE(doc, nullptr);
    setExecutableFileForTesting(GS_EXECUTABLE);

    const CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    // Atomic because the render thread writes it while this thread reads it.
    std::atomic<bool> ended = false;
    PicturePtr result;
    std::thread render([&] {
        const JobCancelScope job(cancel);
        result = doc->render(0, 1);
        ended = true;
    });
    // Under way in poppler: a second is a small part of its work.
    QThread::msleep(1000);
    // One second in, the render must still be running, or the cancel below would prove nothing.
    EXPECT_FALSE(ended);
    cancel->store(true);
    // Polls until the render thread reports that it ended, giving up after the bound of 5.
    testsupport::sleepUntil([&] { return ended.load(); }, 5);
    EXPECT_TRUE(ended) << "the render went on after the cancel";
    render.join();
    setExecutableFileForTesting({});
    EXPECT_EQ(result, nullptr);
    // The cancel must also end the helper it started, not only the waiting render call.
    EXPECT_TRUE(childProcesses().empty()) << "a helper is left running";
}

// A helper that dies, writes too little or writes nothing gives no picture, and no crash.
TEST(PdfDocument, aHelperThatFailsGivesNoPicture) {
    const PdfDocumentPtr doc = PdfDocument::open(fixture("pages.pdf"));
    ASSERT_NE(doc, nullptr);
    QTemporaryDir bin;
    setExecutableFileForTesting(bin.filePath("glyphscout"));
    // In order, the helper kills itself, writes 100 bytes and exits 0, exits 0 with no output, and
    // writes 80000 bytes then exits 1. Each case must end as NotAPicture with no picture.
    for (const char* body :
         {"kill -9 $$", "head -c 100 /dev/zero", "exit 0", "head -c 80000 /dev/zero; exit 1"}) {
        QFile helper(bin.filePath("glyphscout-pdfpage"));
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each pass truncates and rewrites the script, so every render runs only that pass's body.
        helper.write(QByteArray("#!/bin/sh\n") + body + "\n");
        helper.close();
        // Without the owner execute bit, the new script could not be run as the helper.
        helper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const platform::Decoded decoded = decodeJudged([&] { return doc->render(0, 1); });
        EXPECT_EQ(decoded.picture, nullptr) << body;
        EXPECT_EQ(decoded.failure, DecodeFailure::NotAPicture) << body;
    }
    setExecutableFileForTesting({});
}

} // namespace
