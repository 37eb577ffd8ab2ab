// The version list comes from the network.
#include "app/UpdateCheck.h"
#include "app/VersionNumber.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Only a version the reply lists goes on to the comparisons; their results are dropped, as
    // each input only has to run them.
    if (const std::optional<QString> listed = UpdateCheck::listedVersion(reply)) {
        VersionNumber::isNewerRelease(QStringLiteral("1.2.3"), *listed);
        // The raw reply is passed as the second version, so compare also meets text that is no
        // version at all.
        VersionNumber::compare(*listed, reply);
    }
    return 0;
}
