#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>

namespace testsupport {

// A one-page PDF, `page` points large. With an `image` size, the page draws one grey 1-bit
// image that large over the whole page (its Flate stream is a repeated row, so a 40000x40000
// image takes a few hundred kilobytes); without one, the page is filled grey.
QByteArray hostilePdf(QSizeF page, QSize image = {});

} // namespace testsupport
