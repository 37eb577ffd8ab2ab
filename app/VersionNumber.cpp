/*
 * Compares dotted version texts part by part on their leading digits and tells a beta from a
 * release.
 */
#include "app/VersionNumber.h"

#include <QStringList>
#include <algorithm>

namespace VersionNumber {

namespace {
// The leading digits of a part, without leading zeros; kept as text so that no part is
// too long to compare.
QString leadingNumber(const QString& part) {
    const QString text = part.trimmed();
    qsizetype end = 0;
    // Only ASCII digits count: "9b2" gives "9", "007" gives "7" and "b2" gives "0".
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    QString digits = text.left(end);
    while (digits.size() > 1 && digits.startsWith('0'))
        digits.remove(0, 1);
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

int compareNumbers(const QString& a, const QString& b) {
    // With no leading zeros the longer digit text is the larger number, so "10" beats "9".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}
} // namespace

int compare(const QString& a, const QString& b) {
    const QStringList pa = a.split('.');
    const QStringList pb = b.split('.');
    for (qsizetype i = 0, n = std::max(pa.size(), pb.size()); i < n; ++i) {
        // A missing part counts as 0, so "2.0" equals "2".
        const QString x = i < pa.size() ? leadingNumber(pa[i]) : QStringLiteral("0");
        const QString y = i < pb.size() ? leadingNumber(pb[i]) : QStringLiteral("0");
        if (const int c = compareNumbers(x, y))
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool isBeta(const QString& version) {
    // A b of either case anywhere in the text marks a beta.
    return version.contains('b', Qt::CaseInsensitive);
}

bool isNewerRelease(const QString& installed, const QString& listed) {
    // A beta installation is never told of a newer release; "2.0.1" against "2.1" gives true.
    return !isBeta(installed) && compare(installed, listed) < 0;
}

} // namespace VersionNumber
