/*
 * Gathers small system helpers: a fixed version code with a test override, a blocking host look-up
 * with a test resolver, two numeric conversions, and a delay that keeps the event loop running.
 */
#include "platform/System.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <cmath>
#include <limits>

namespace platform {

namespace {
std::optional<int> g_versionCode = 0x1068;
std::function<QString(const QString&)> g_resolver;
} // namespace

bool gestaltSystemVersion(int& value) {
    if (!g_versionCode)
        return false;
    value = *g_versionCode;
    return true;
}

void setSystemVersionForTesting(std::optional<int> code) {
    g_versionCode = code;
}

QString systemDescription() {
    return QStringLiteral("%1 (%2)").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
}

QString dnsNameToAddress(const QString& host) {
    if (g_resolver)
        return g_resolver(host);
    if (host.isEmpty())
        return {};
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return {};
    // Whichever address the look-up lists first is returned, IPv4 or IPv6.
    return info.addresses().first().toString();
}

void setResolverForTesting(std::function<QString(const QString&)> resolver) {
    g_resolver = std::move(resolver);
}

// Examples: 3.9 gives 3, -3.9 gives -3, and 1e12 gives INT_MAX.
int intOf(double v) {
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Events are handled for up to 10 ms per pass, with a 1 ms sleep between passes, so any handler,
// including one that calls delay again, may run before this returns.
void delay(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

double valOf(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d*(\\.\\d+)?"));
    const QString m = number.match(text).captured(0).trimmed();
    bool ok = false;
    const double v = m.toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace platform
