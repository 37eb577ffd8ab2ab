#pragma once

#include <curl/curl.h>
#include <functional>

namespace platform {

// An easy handle and the one list of lines it was given (request headers, FTP commands), freed
// together when the transfer that used them has ended.
struct CurlEasy {
    CURL* handle = curl_easy_init();
    curl_slist* lines = nullptr;

    CurlEasy() = default;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    ~CurlEasy() {
        curl_slist_free_all(lines);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

// curl's global set-up, once for the process, before any handle is made.
void initCurlOnce();

// Runs one easy handle inside `multi` until its transfer ends or `stopped()` says so
// (CURLE_ABORTED_BY_CALLBACK). A wait on the sockets is one that curl_multi_wakeup ends at once,
// where curl_easy_perform would look at a cancel only about once a second. `silentEnd` is the
// result when the transfer ends without curl saying how.
CURLcode performInMulti(CURLM* multi, CURL* curl, const std::function<bool()>& stopped, CURLcode silentEnd);

} // namespace platform
