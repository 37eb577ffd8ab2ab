#pragma once

#include <curl/curl.h>
#include <functional>

namespace platform {

// curl's global set-up, once for the process, before any handle is made.
void initCurlOnce();

// Runs one easy handle inside `multi` until its transfer ends or `stopped()` says so
// (CURLE_ABORTED_BY_CALLBACK). A wait on the sockets is one that curl_multi_wakeup ends at once,
// where curl_easy_perform would look at a cancel only about once a second. `silentEnd` is the
// result when the transfer ends without curl saying how.
CURLcode performInMulti(CURLM* multi, CURL* curl, const std::function<bool()>& stopped, CURLcode silentEnd);

} // namespace platform
