/*
 * Fetches a URL's body with a GET through performCurl, following redirects to any HTTP target, and
 * turns every failure into empty bytes.
 */
#include "web/curl_download.h"

#include <string>

#include "web/curl_easy.h"
#include "web/curl_exchange.h"
#include "web/settings.h"

namespace korvalo {

Bytes downloadBytes(std::string_view url, int timeoutSeconds, std::stop_token cancel) {
    try {
        CurlEasy easy = newCurlEasy();
        if (!easy) return {};
        CURL* h = easy.get();
        const std::string urlText(url);
        const bool ready = curl_easy_setopt(h, CURLOPT_URL, urlText.c_str()) == CURLE_OK &&
                           curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        if (!ready) return {};
        CurlLimits limits;
        // A timeout of zero or less falls back to 30 seconds, which is used for both the connect
        // limit and the idle limit.
        limits.connectMs = limits.idleMs = long(timeoutSeconds > 0 ? timeoutSeconds : 30) * 1000L;
        limits.maxBodyBytes = maxReplyBytes();
        // No cookie or secret rides along, so a picture may come from wherever it was moved.
        limits.redirects = Redirects::Any;
        CurlReply reply = performCurl(h, limits, cancel);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // The status is that of the last hop, so a redirect that was not followed (for example,
        // one to a non-HTTP target) also yields empty bytes; a failed getinfo leaves 0, which
        // fails as well.
        if (reply.code != CURLE_OK || !reply.headComplete || status < 200 || status > 299)
            return {};
        return std::move(reply.body);
    } catch (...) {
        return {};
    }
}

}  // namespace korvalo
