/*
 * Shared routines that keep program-wide state in the namespace globals. doAlert runs the one
 * modal alert and leaves its answer in gAlertOK and gAlertSkip, which callers such as
 * searchInternet read right after it returns. A font search goes from searchInternet through
 * engineFor and engineSearchURL to an address, and through networkIsAvailable to a reachability
 * check that may ask the user first. The glyph-bound scans, the system version parser, Val and the
 * grab-helper launchers stand on their own.
 */
#include "app/GlobalModule.h"

#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/Services.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace GlobalModule {

// Both flags are cleared first, so an answer left over from an earlier alert never survives this
// one.
void doAlert(int kind, const QString& message, const QString& explanation, bool showAlternate,
             const QString& alternateCaption, bool showCancel, const QString& cancelCaption,
             bool /*showAction*/, const QString& actionCaption) {
    gAlertOK = false;
    gAlertSkip = false;
    platform::AlertSpec request;
    // A trailing question mark beats the kind: searchInternet's stop alert, whose explanation ends
    // in '?', gets the question icon. An unknown kind without '?' leaves the spec's own icon.
    if (explanation.endsWith('?'))
        request.icon = platform::AlertSpec::Question;
    else if (kind == alertStop)
        request.icon = platform::AlertSpec::Stop;
    else if (kind == alertNote)
        request.icon = platform::AlertSpec::Note;
    else if (kind == alertCaution)
        request.icon = platform::AlertSpec::Caution;
    // An empty caption falls back to the standard word, so callers can pass {} for any button they
    // leave unnamed.
    request.actionCaption = actionCaption.isEmpty() ? QStringLiteral("OK") : actionCaption;
    request.alternateCaption = alternateCaption.isEmpty() ? QStringLiteral("Skip") : alternateCaption;
    request.cancelCaption = cancelCaption.isEmpty() ? QStringLiteral("Cancel") : cancelCaption;
    request.alternateVisible = showAlternate;
    request.cancelVisible = showCancel;
    request.message = message;
    request.explanation = explanation;
    // Cancel leaves both flags false, which is how callers tell it apart from the other two
    // buttons.
    switch (platform::runAlert(request)) {
    case platform::AlertButton::Action:
        gAlertOK = true;
        break;
    case platform::AlertButton::Alternate:
        gAlertSkip = true;
        break;
    case platform::AlertButton::Cancel:
        break;
    }
}

// The code is read as hex digits: 0x1068 gives "1068", then "10" + "." + "6" = "10.6". When the
// call fails or there are fewer than three digits, gSysVersion keeps its earlier value.
void setSystemVersion() {
    int code = 0;
    if (!platform::gestaltSystemVersion(code))
        return;
    const QString hex = QString::number(code, 16);
    if (hex.size() < 3)
        return;
    gSysVersion = hex.left(2) + "." + hex.mid(2, 1);
}

// Only the leading match counts: "10.6abc" gives 10.6, ".5" gives 0.5, and "abc" or a lone "-"
// matches nothing that converts, so the result is 0.
double Val(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d*(\\.\\d+)?"));
    const QString m = number.match(text).captured(0).trimmed();
    bool ok = false;
    const double v = m.toDouble(&ok);
    return ok ? v : 0.0;
}

namespace {
// One search engine: the key the search preference holds, the host used both in the address and
// for the reachability check, and the query path.
struct Engine {
    const char* key;
    const char* host;
    const char* query; // the font name follows, then "+Font"
};
constexpr Engine kEngines[] = {
    {"google", "www.google.com", "/search?q=download+"},
    {"yahoo", "search.yahoo.com", "/search?p=download+"},
    {"bing", "www.bing.com", "/search?q=download+"},
};
// A linear, case-insensitive match on the key. The default value "default" matches no entry, so
// those searches use the caller's default address.
const Engine* engineFor(const QString& key) {
    for (const Engine& e : kEngines)
        if (key.compare(QLatin1String(e.key), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
} // namespace

QString engineSearchURL(const QString& searchDomain, const QString& fontName, const QString& defaultAddress) {
    const Engine* e = engineFor(searchDomain);
    if (!e)
        return defaultAddress;
    // Blanks become "+"; everything else is percent-encoded so that "&", "#" and non-ASCII
    // letters reach the engine as part of the name.
    QStringList words;
    // The split is on single blanks, so two blanks in a row leave an empty word: "A  B" becomes
    // "A++B".
    for (const QString& word : fontName.split(' '))
        words << QString::fromLatin1(QUrl::toPercentEncoding(word));
    return QStringLiteral("https://%1%2%3+Font")
        .arg(QLatin1String(e->host), QLatin1String(e->query), words.join('+'));
}

QString referenceHost() {
    return platform::reachabilityReferenceHost();
}

void searchInternet(const QString& fontName, const QString& defaultAddress) {
    const QString address = engineSearchURL(gPREF_searchDomain, fontName, defaultAddress);
    // The host checked is the one the address will open, either the engine's or the host of the
    // default address.
    const Engine* e = engineFor(gPREF_searchDomain);
    const QString host = e ? QString::fromLatin1(e->host) : QUrl(defaultAddress).host();
    if (!networkIsAvailable(host)) {
        doAlert(alertStop, "Internet Connection Unavailable",
                "An interent connection may not be available. Do you want to try anyway?", false, {}, true,
                {}, true, "Proceed");
        // Only the Proceed button opens the page anyway; Cancel abandons the search.
        if (!gAlertOK)
            return;
    }
    platform::showURL(QUrl(address));
}

// Both names must resolve, and to different addresses. A resolver that answers every name with one
// address gives equal results, which counts as unavailable.
bool networkIsAvailable(const QString& host) {
    const QString a = platform::dnsNameToAddress(host);
    const QString b = platform::dnsNameToAddress(referenceHost());
    return !a.isEmpty() && !b.isEmpty() && a != b;
}

namespace {
// Only the red channel is compared, so pixels that differ from the background only in green or
// blue count as background.
int redOf(const QImage& img, int x, int y) {
    return qRed(img.pixel(x, y));
}
} // namespace

// Rows are scanned from the top, left to right. A null picture or one that is all background
// returns 0.
int getCharTop(const platform::PicturePtr& pic, QColor background) {
    if (!pic)
        return 0;
    const QImage& img = pic->image();
    const int bg = background.red();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (redOf(img, x, y) != bg)
                return y;
    return 0;
}

int getCharLeft(const platform::PicturePtr& pic, QColor background) {
    if (!pic)
        return 0;
    const QImage& img = pic->image();
    const int bg = background.red();
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (redOf(img, x, y) != bg)
                return x;
    return 0;
}

// A picture that is all background returns the last column, not 0. A blank 10×10 image gives left
// 0 and right 9, so the bounds span the whole image.
int getCharRight(const platform::PicturePtr& pic, QColor background) {
    if (!pic)
        return 0;
    const QImage& img = pic->image();
    const int bg = background.red();
    for (int x = img.width() - 1; x >= 0; --x)
        for (int y = 0; y < img.height(); ++y)
            if (redOf(img, x, y) != bg)
                return x;
    return img.width() - 1;
}

// As with getCharRight, an all-background picture returns the last row: 9 for a 10-pixel-high
// image.
int getCharBottom(const platform::PicturePtr& pic, QColor background) {
    if (!pic)
        return 0;
    const QImage& img = pic->image();
    const int bg = background.red();
    for (int y = img.height() - 1; y >= 0; --y)
        for (int x = 0; x < img.width(); ++x)
            if (redOf(img, x, y) != bg)
                return y;
    return img.height() - 1;
}

namespace {
// The helper lies beside the executable; its arguments go straight to it, never to a shell.
QString grabHelper() {
    return QFileInfo(platform::executableFile()).dir().filePath("glyphscout-grab");
}

QStringList argumentsOf(const QVariantList& values) {
    QStringList args;
    for (const QVariant& v : values)
        args << v.toString();
    return args;
}
} // namespace

// Starts the helper and forgets it: nothing reports when it ends or whether it started.
void LaunchGrab(const QVariantList& values) {
    QProcess::startDetached(grabHelper(), argumentsOf(values));
}

void LaunchGrab(const QVariantList& values, std::function<void()> finished) {
    // Parented to the application object, so the process outlives the caller and is deleted by
    // done or at application exit.
    auto* process = new QProcess(qApp);
    auto done = [process, finished = std::move(finished)] {
        process->deleteLater();
        if (finished)
            finished();
    };
    // The process is the connection context, so done runs on the process's thread, which is the
    // main thread here.
    QObject::connect(process, &QProcess::finished, process, done);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
        // Only a helper that never ran ends here; a crash also reports finished.
        if (e == QProcess::FailedToStart) {
            // Every connection is dropped first so that no later signal can run done a second
            // time; finished is called at most once.
            process->disconnect();
            done();
        }
    });
    process->start(grabHelper(), argumentsOf(values));
}

} // namespace GlobalModule
