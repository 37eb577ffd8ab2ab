#pragma once

#include <QString>

// The rules of the number fields of the rotate and scale panels, apart from the widgets.
namespace PanelFields {

// The field's text read as a decimal number: its leading digits with at most one "."; text
// that does not begin with a number reads as 0. Values too large for a double saturate.
double fieldValue(const QString& text);

// A number as the arrows write it: plain decimal, no exponent, no trailing zeros (46, 46.5).
QString plainNumber(double value);

// What the key filter does with a typed key (its first character's code).
enum class KeyVerdict { Pass, Insert, Beep, Drop };
KeyVerdict filterKey(const QString& key, const QString& fieldText);
// Whether the filter keeps the key from the field.
inline bool consumes(KeyVerdict v) {
    return v == KeyVerdict::Beep || v == KeyVerdict::Drop;
}

// The angle the rotate field shows for a slider value: value - 180, brought into 0..359.
int angleForSlider(int sliderValue);
// The slider value for a field value: whole number of value + 180, less 360 once above 360.
// Saturates on huge values; the slider keeps it within its own range.
int sliderForAngle(double fieldValue);

// The turn a field value stands for, fractions kept: the angle of sliderForAngle's value plus
// the fraction it dropped.
double exactAngle(double fieldValue);

// The rotate arrows: up runs ... 359, 360, 0 ...; down runs ... 1, 0, 359 ...
QString arrowUp(const QString& fieldText);
QString arrowDown(const QString& fieldText);

constexpr double kMaxAngle = 360;
constexpr double kMaxPercent = 200;

} // namespace PanelFields
