#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace platform {

// The system version code in the old packed form (0x1068 is 10.6.8). This layer reports
// 10.6 unless a test says otherwise: the program uses it as a capability level.
bool gestaltSystemVersion(int& value);
void setSystemVersionForTesting(std::optional<int> code); // nullopt: the call fails

// The running system as a person reads it: "Debian GNU/Linux 12 (x86_64)".
QString systemDescription();

// Synchronous name look-up; the first address as text, empty when the name does not resolve.
QString dnsNameToAddress(const QString& host);
void setResolverForTesting(std::function<QString(const QString&)> resolver);

// Real value to 32-bit integer, the program's one conversion: truncates toward zero,
// NaN and infinities give 0, values beyond the range are clamped.
int intOf(double v);
// The number a text starts with, blanks before it allowed ("12abc" gives 12); 0 when none.
double valOf(const QString& text);

// Blocks for the given time while the event loop keeps running.
void delay(int milliseconds);

} // namespace platform
