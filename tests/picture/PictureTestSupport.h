#pragma once

#include "pixels/Picture.h"

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChoosePDFpageWindow;

namespace picturetest {

// A file of tests/fixtures/pictures.
QString fixture(const QString& name);

// Writes a real PDF with one page per colour, each page `points` large and filled with its
// colour, with a black 20-point square at the top-left corner of the page.
void makePdf(const QString& path, QSizeF points, const std::vector<QColor>& pageColours);

// A picture of the given size, white, with a black block at the top-left quarter.
platform::PicturePtr quarterBlock(int width, int height);

// Runs `act` on the page chooser once it is shown modally; if `act` leaves it open it is
// cancelled, so a test never hangs. Lives as long as the returned object.
std::unique_ptr<QTimer> whenChooserOpens(std::function<void(ChoosePDFpageWindow*)> act);

// A table row's rule as a test name: "a quarter turn swaps" gives "a_quarter_turn_swaps".
std::string testName(const std::string& rule);

// Whether two pictures hold the same pixels.
bool samePixels(const platform::PicturePtr& a, const platform::PicturePtr& b);

} // namespace picturetest
