#pragma once

#include <QString>
#include <optional>

// The pieces of the update check that need no window.
namespace UpdateCheck {

// The version list and the download page on the maker's web host.
QString versionListAddress();
QString downloadPageAddress();

// The version listed after the first field that reads "gsmac" (any case, blanks and line
// ends around fields ignored): empty when the key is the last field, none without the key.
std::optional<QString> listedVersion(const QString& versionList);

} // namespace UpdateCheck
