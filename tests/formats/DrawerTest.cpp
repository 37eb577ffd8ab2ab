// The bundle's picture drawer gives the pixels the same readers give in the program's own
// process; a drawer that fails gives no picture, and no crash.
#include "formats/PictureIO.h"
#include "platform/Desktop.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/SamplePictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace platform;
using namespace testsupport;

namespace {

struct Drawn {
    const char* name;
    std::function<QByteArray()> make;
    PictureKind kind;
};

void PrintTo(const Drawn& row, std::ostream* os) {
    *os << row.name;
}

class DrawnElsewhere : public ::testing::TestWithParam<Drawn> {
  protected:
    void TearDown() override { setExecutableFileForTesting({}); }
};

TEST_P(DrawnElsewhere, givesThePixelsOfTheDecodeHere) {
    const QByteArray bytes = GetParam().make();
    ASSERT_FALSE(bytes.isEmpty());
    const PicturePtr here = pictureFromData(bytes, GetParam().kind);
    ASSERT_NE(here, nullptr);
    setExecutableFileForTesting(GS_EXECUTABLE);
    const PicturePtr drawn = pictureFromData(bytes, GetParam().kind);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->image(), here->image());
}

// A Lab document: ImageMagick draws it, once its merged data is checked.
QByteArray labDocument() {
    return testsupport::labPsd(photoLike(120, 80));
}

// A TIFF of one compressed strip of 18 MB: libtiff decodes it whole, so the drawer reads it.
QByteArray oneStripTiff() {
    return magick(photoLike(3000, 2000), "TIFF", "-depth 8 -compress Zip -define tiff:rows-per-strip=2000");
}

INSTANTIATE_TEST_SUITE_P(
    Drawer, DrawnElsewhere,
    ::testing::Values(Drawn{"pict", [] { return bytesOf("picture.pict"); }, PictureKind::PICT},
                      Drawn{"pict_without_its_file_header", [] { return bytesOf("headerless.pict"); },
                            PictureKind::PICT},
                      Drawn{"psd_cmyk", [] { return bytesOf("cmyk.psd"); }, PictureKind::PSD},
                      Drawn{"psd_with_alpha", [] { return bytesOf("alpha.psd"); }, PictureKind::PSD},
                      Drawn{"psd_lab", labDocument, PictureKind::PSD},
                      Drawn{"tiff_of_one_large_strip", oneStripTiff, PictureKind::TIFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A drawer that dies, writes too little or writes nothing gives no picture. A TIFF of small
// strips, which libtiff reads a strip at a time with a look at the cancel between, and a
// Photoshop document of RGB, whose merged data is read here a band at a time, never need it.
TEST(Drawer, aDrawerThatFailsGivesNoPicture) {
    const QByteArray largeStrip = oneStripTiff();
    QTemporaryDir bin;
    setExecutableFileForTesting(bin.filePath("glyphscout"));
    for (const char* body : {"kill -9 $$", "head -c 100 /dev/zero", "exit 0", "cat >/dev/null; exit 1"}) {
        QFile drawer(bin.filePath("glyphscout-picture"));
        ASSERT_TRUE(drawer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        drawer.write(QByteArray("#!/bin/sh\n") + body + "\n");
        drawer.close();
        drawer.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const std::pair<QByteArray, PictureKind> drawn[] = {{bytesOf("picture.pict"), PictureKind::PICT},
                                                            {labDocument(), PictureKind::PSD},
                                                            {largeStrip, PictureKind::TIFF}};
        for (const auto& [bytes, kind] : drawn) {
            const Decoded decoded = decodeJudged([&] { return pictureFromData(bytes, kind); });
            EXPECT_EQ(decoded.picture, nullptr) << body << ", kind " << int(kind);
            EXPECT_EQ(decoded.failure, DecodeFailure::NotAPicture) << body << ", kind " << int(kind);
        }
        EXPECT_NE(pictureFromData(bytesOf("picture.tif")), nullptr) << body;
        EXPECT_NE(pictureFromData(bytesOf("picture.psd")), nullptr)
            << body << ": an RGB document is read here";
    }
    setExecutableFileForTesting({});
}

} // namespace
