/*
 * Finds picture fixtures under the fixtures directory fixed at build time. It checks sampled
 * pixels of a decoded image against expected colours and reports the first mismatch as a gtest
 * assertion result.
 */
#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The picture fixtures in tests/fixtures/pictures/, and checks of their pixels.
namespace testsupport {

inline QString fixture(const char* name) {
    return QStringLiteral(GS_FIXTURES_DIR "/pictures/") + name;
}

// An unopenable file gives an empty array, not an error.
inline QByteArray bytesOf(const char* name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Pixel {
    int x, y;
    QColor colour;
    // Alpha is compared exactly, never with the tolerance.
    int alpha = 255;
};

inline const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kRed(255, 0, 0), kBlue(0, 0, 255),
    kGrey(100, 100, 100);

// Every fixture picture: white, a black square at 8..23 and a coloured one at 40..55 x 24..39.
inline std::vector<Pixel> standardPixels(QColor second) {
    // One sample inside each square and one in the white margin: 15,15 lies in the black square
    // 8..23, and 47,31 lies in the coloured one.
    return {{15, 15, kBlack}, {47, 31, second}, {60, 5, kWhite}};
}

// A colour passes when every channel is within tolerance: expecting 255, getting 250 with
// tolerance 6 gives worst 5, a pass. The check stops at the first failing pixel.
inline ::testing::AssertionResult pixelsMatch(const QImage& image, const std::vector<Pixel>& pixels,
                                              int tolerance) {
    for (const Pixel& p : pixels) {
        // Tested first, so an out-of-range sample is reported rather than read.
        if (!image.valid(p.x, p.y))
            return ::testing::AssertionFailure()
                   << "pixel " << p.x << "," << p.y << " is outside the picture";
        const QRgb got = image.pixel(p.x, p.y);
        // The colour of a fully transparent pixel means nothing.
        const int worst =
            p.alpha == 0
                ? 0
                : std::max({std::abs(qRed(got) - p.colour.red()), std::abs(qGreen(got) - p.colour.green()),
                            std::abs(qBlue(got) - p.colour.blue())});
        if (worst > tolerance || qAlpha(got) != p.alpha)
            return ::testing::AssertionFailure()
                   << "pixel " << p.x << "," << p.y << " is rgba(" << qRed(got) << "," << qGreen(got) << ","
                   << qBlue(got) << "," << qAlpha(got) << "), expected rgba(" << p.colour.red() << ","
                   << p.colour.green() << "," << p.colour.blue() << "," << p.alpha << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
