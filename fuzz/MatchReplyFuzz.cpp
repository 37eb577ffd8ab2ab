// The match reply comes from the matching server.
#include "identify/MatchReply.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseMatchReply(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
