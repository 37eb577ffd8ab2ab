#pragma once

#include <QString>

namespace bench {

// What opening a file costs at the least: the format's library alone decoding it, through its
// own stdio source, into one fresh buffer mapped in huge pages (MADV_HUGEPAGE), in the picture's
// 32-bit layout. The buffer is given back before they return; false when the file did not decode.
bool jpegIntoHugePages(const QString& path);
bool pngIntoHugePages(const QString& path);

} // namespace bench
