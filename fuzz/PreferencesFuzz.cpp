// The preferences file is read from a folder any program of the user can write to.
#include "app/PreferencesFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PreferencesFile::Fields fields = PreferencesFile::decode(bytes);
    // What was read is written back as it was read.
    if (PreferencesFile::decode(PreferencesFile::encode(fields)) != fields)
        std::abort();
    PreferencesFile::storedBounds(QRect(10, 10, 800, 600), fields, {QRect(0, 0, 1920, 1080)});
    PreferencesFile::isOlderVersion(fields.version, QStringLiteral("1.0.0"));
    return 0;
}
