// The server list comes from the network and names the hosts the program talks to next.
#include "identify/ServerList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto addresses = ServerList::parse(reply, QStringLiteral("account"), QStringLiteral("secret"));
    // Whatever the reply, only addresses of the right kind come out.
    if (addresses &&
        (!ServerList::isWebAddress(addresses->match) || !ServerList::isWebAddress(addresses->site) ||
         !ServerList::isUploadAddress(addresses->upload)))
        std::abort();
    return 0;
}
