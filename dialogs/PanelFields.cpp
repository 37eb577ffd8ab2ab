/*
 * Pure rules behind the number fields of the rotate and scale panels: reading typed text as a
 * number, writing numbers back, judging keys, and mapping between slider values and angles.
 * fieldValue is the one parser; the arrow helpers and exactAngle build on it, sliderForAngle and
 * plainNumber.
 */
#include "dialogs/PanelFields.h"

#include "platform/KeyText.h"
#include "platform/System.h"

#include <cfloat>
#include <cmath>

namespace PanelFields {

double fieldValue(const QString& text) {
    // The scan stops at the first character that is neither a digit nor the first point: "12.5.3"
    // keeps "12.5", "3a" keeps "3", "abc" keeps nothing.
    qsizetype end = 0;
    bool point = false;
    while (end < text.size()) {
        const QChar c = text[end];
        if (c == u'.' && !point)
            point = true;
        else if (c < u'0' || c > u'9')
            break;
        ++end;
    }
    bool ok = false;
    const double v = text.left(end).toDouble(&ok);
    // The isinf check turns an overflowed run of digits into DBL_MAX; any other failure, such as
    // empty text or a lone ".", reads 0.
    if (!ok)
        return std::isinf(v) ? DBL_MAX : 0;
    return std::isfinite(v) ? v : DBL_MAX;
}

QString plainNumber(double value) {
    // Whole values below 1e15 print as integers (46.0 gives "46"); the bound keeps the qint64
    // conversion in range.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return QString::number(qint64(value));
    // Others get six decimals with trailing zeros cut: 46.5 gives "46.500000", then "46.5".
    QString text = QString::number(value, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

KeyVerdict filterKey(const QString& key, const QString& fieldText) {
    if (key.isEmpty())
        return KeyVerdict::Pass;
    using namespace platform;
    switch (key[0].unicode()) {
    case keyBackspace:
    case keyReturn:
    case keyEnter:
    case keyDelete:
    case keyEscape:
    case keyLeft:
    case keyRight:
        return KeyVerdict::Pass;
    case '.':
        // A second point is dropped silently, even when the selection holding the first
        // would be replaced: the rule reads the whole text.
        return fieldText.contains(u'.') ? KeyVerdict::Drop : KeyVerdict::Insert;
    default:
        break;
    }
    const char16_t c = key[0].unicode();
    return c >= u'0' && c <= u'9' ? KeyVerdict::Insert : KeyVerdict::Beep;
}

int angleForSlider(int sliderValue) {
    // Slider 90 gives -90 and so 270; slider 180 gives 0; slider 360 gives 180.
    const int angle = sliderValue - 180;
    return angle < 0 ? angle + 360 : angle;
}

int sliderForAngle(double fieldValue) {
    // The inverse of angleForSlider for whole angles: 270 gives 450 and so 90, and 0 gives 180.
    int value = platform::intOf(fieldValue + 180);
    if (value > 360)
        value -= 360;
    return value;
}

double exactAngle(double fieldValue) {
    const int slider = sliderForAngle(fieldValue);
    // A field value of 270 gives slider 90 and an angle of -90, so angles above 180 come out
    // negative; for 270.5, the 0.5 is added back.
    return slider - 180 + (fieldValue - std::trunc(fieldValue));
}

QString arrowUp(const QString& fieldText) {
    const double v = fieldValue(fieldText);
    // 359 goes to 360, 360 wraps to 0, and 12.5 goes to 13.5.
    return v < kMaxAngle ? plainNumber(v + 1) : QStringLiteral("0");
}

QString arrowDown(const QString& fieldText) {
    const double v = fieldValue(fieldText);
    // 1 goes to 0, and 0 wraps to 359.
    return v > 0 ? plainNumber(v - 1) : QStringLiteral("359");
}

} // namespace PanelFields
