/*
 * Sets libcurl up once, hands out easy handles carrying the program's common options, and owns
 * header lists; newCurlEasy calls curlReady before making any handle.
 */
#include "web/curl_easy.h"

#include <mutex>

namespace korvalo {

bool curlReady() {
    static std::once_flag once;
    static bool ready = false;
    // A failed global init or a build without HTTP leaves ready false for the rest of the run,
    // since call_once does not run the lambda again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info == nullptr || info->protocols == nullptr) return;
        for (const char* const* p = info->protocols; *p != nullptr; ++p) {
            if (std::string_view(*p) == "http") ready = true;
        }
    });
    return ready;
}

bool CurlHeaderList::append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    // On failure curl_slist_append leaves the old list intact, so list_ still holds it for the
    // destructor.
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
}

CurlEasy newCurlEasy() {
    if (!curlReady()) return nullptr;
    CurlEasy h(curl_easy_init());
    if (!h) return nullptr;
    CURL* c = h.get();
    bool ok = curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L) == CURLE_OK;
    // Returning null here frees the handle through the deleter.
    if (!ok) return nullptr;
    return h;
}

std::string curlHeaderLine(std::string_view name, std::string_view value) {
    std::string line(name);
    // A value of only spaces and tabs counts as empty: ("X-A", "  ") gives "X-A;", while ("X-A",
    // "1") gives "X-A:1" with no space added.
    if (value.find_first_not_of(" \t") == std::string_view::npos) {
        line += ';';
    } else {
        line += ':';
        line += value;
    }
    return line;
}

}  // namespace korvalo
