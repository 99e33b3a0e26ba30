#include "web/curl_download.h"

#include <string>

#include "web/curl_easy.h"
#include "web/curl_exchange.h"

namespace korvalo {

Bytes downloadBytes(std::string_view url, int timeoutSeconds, std::stop_token cancel) {
    try {
        CurlEasy easy = newCurlEasy();
        if (!easy) return {};
        CURL* h = easy.get();
        const std::string urlText(url);
        const bool ready =
            curl_easy_setopt(h, CURLOPT_URL, urlText.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
            setCurlTimeouts(h, long(timeoutSeconds > 0 ? timeoutSeconds : 30) * 1000L);
        if (!ready) return {};
        CurlReply reply = performCurl(h, true, cancel);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (reply.code != CURLE_OK || !reply.headComplete || status < 200 || status > 299)
            return {};
        return std::move(reply.body);
    } catch (...) {
        return {};
    }
}

}  // namespace korvalo
