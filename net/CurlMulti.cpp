/*
 * Sets curl up once per process and drives one easy handle through a multi handle until it ends,
 * is stopped, or a multi call fails; every path after a successful add removes the handle before
 * returning.
 */
#include "net/CurlMulti.h"

#include <mutex>

namespace platform {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode performInMulti(CURLM* multi, CURL* curl, const std::function<bool()>& stopped, CURLcode silentEnd) {
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        if (stopped()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // No transfer left running: the DONE message for this handle gives the result, and
        // silentEnd stands if none is found.
        if (running == 0) {
            int left = 0;
            result = silentEnd;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    result = message->data.result;
            break;
        }
        // Waits up to 1000 ms on the sockets; curl_multi_wakeup ends the wait early, so stopped()
        // is checked again at once.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

} // namespace platform
