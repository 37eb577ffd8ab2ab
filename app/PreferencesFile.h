#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

// The bytes of the preferences file: fifteen fields one after the other, no header.
// Texts are a length byte and up to 255 ASCII bytes, Booleans one byte, Longs four
// bytes big-endian. A short file still reads: what it lacks is taken from elsewhere.
namespace PreferencesFile {

inline constexpr char kFileName[] = "Glyphscout Preferences";
inline constexpr char kDataFolderName[] = "com.Kernhaus.data";
// No valid file is longer than this: fifteen fields with two texts of 255 bytes.
inline constexpr qint64 kMaxFileSize = 2 * 256 + 4 * 4 + 11;
// The web searches a release stores.
inline constexpr const char* kSearchDomains[] = {"default", "google", "yahoo", "bing"};

struct Fields {
    QString version;
    bool doAutoUpdate = false;
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    bool doListSamples = false;
    bool showPercent = false;
    bool DontShowClassWindow = false;
    QString searchDomain;
    bool showChips = false;
    bool doMouseControl = false;
    bool doAutoAdjust = false;
    bool AutoResize = false;
    bool doQuickStart = false;

    bool operator==(const Fields&) const = default;
};

QByteArray encode(const Fields& fields);
// The fields of `bytes`; a field they do not hold whole (a file cut short), or whose bytes no
// release writes (a Boolean other than 0 or 1, an unknown web search), comes from `missing`.
Fields decode(const QByteArray& bytes, const Fields& missing = {});

// True when `bytes` begin with a whole version text as every release writes it: numbers from
// 1 up, a dot, more numbers separated by dots, each number perhaps followed by letters and
// digits ("2.0.1", "1.9b2"). A file that does not is none of ours, or is damaged.
bool hasVersion(const QByteArray& bytes);

// The window bounds after applying the stored ones to `current`: each of left, top, width
// and height only when above 0. A size larger than all `screens` together, or a position
// that leaves no 40 x 40 piece of the window on any screen, counts as not stored.
QRect storedBounds(const QRect& current, const Fields& fields, const QList<QRect>& screens);

// True when `stored` names an older release than `running`: the first three dot-separated
// numbers are compared in turn; a missing or non-numeric part counts as 0.
bool isOlderVersion(const QString& stored, const QString& running);

} // namespace PreferencesFile
