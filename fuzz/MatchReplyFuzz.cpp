// The match reply comes from the matching server.
#include "identify/MatchReply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MatchReply reply =
        parseMatchReply(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (reply.result < 0 || reply.result > 2 || (reply.result != 0 && !reply.records.empty()) ||
        reply.records.size() > kMaxReplyRecords)
        std::abort();
    for (const matchRecord& record : reply.records) {
        // No field longer than a row shows, whatever the reply held.
        if (record.fontName.size() > kMaxReplyFieldChars || record.foundry.size() > kMaxReplyFieldChars ||
            record.reference.size() > kMaxReplyFieldChars ||
            record.previewAddress.size() > kMaxPreviewAddressChars)
            std::abort();
        isPreviewAddressAllowed(record.previewAddress);
    }
    return 0;
}
