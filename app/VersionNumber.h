#pragma once

#include <QString>

// Release versions written as numbers separated by points ("1.2.10").
namespace VersionNumber {

// Compares part by part: each part counts by its leading number (none gives 0) and a
// missing part counts as 0, so "1.3" > "1.2.3", "1.2.10" > "1.2.9" and "1.2" == "1.2.0".
// Negative, zero or positive like strcmp.
int compare(const QString& a, const QString& b);

// A beta carries the letter b ("1.2b3").
bool isBeta(const QString& version);

// Whether listed names a newer release than installed; a beta is never offered one.
bool isNewerRelease(const QString& installed, const QString& listed);

} // namespace VersionNumber
