#pragma once

#include <QString>

namespace platform {

// The maker's web host (version list, server list, download pages), without a trailing
// slash. GLYPHSCOUT_WEB_HOST overrides it, so tests and self-hosted services can point
// the program elsewhere; the default is a placeholder that never resolves.
QString makerWebHost();
// A second name every reachability test resolves: two names that give one address mean a
// resolver that answers everything, not a working connection.
QString reachabilityReferenceHost();
// The address that receives technical-support mail.
QString supportEmailAddress();

// The upload folder's account. Secrets: never log or show them.
QString uploadAccountName();
QString uploadPassword();

} // namespace platform
