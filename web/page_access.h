// Page access: fetches one web page and hands it back as GBK text, decoded by the charset the
// page declares. A failing step writes its numbered message into the status text and gives
// the empty text.
#pragma once

#include <stop_token>
#include <string_view>

#include "text/text.h"

namespace korvalo {

// The numbered message of error `number` (700..713, no 706) in GBK; empty for any other.
Text pageErrorMessage(int number);

// The arguments in their order; out arguments left null are not written. A null `cookieText`
// means the caller left it out.
struct PageAccessArgs {
    std::string_view url{};
    int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT; anything else GET
    std::string_view body{};
    Text* cookieText = nullptr;       // in and out: sent as Cookie; the reply's cookies merged in
    Text* responseCookies = nullptr;  // out: "a=1; b=2"
    std::string_view headerLines{};   // each ending in CR LF
    Text* responseHeaders = nullptr;  // out: the raw head, status line first
    bool noRedirect = false;          // else followed within the same scheme, host and port only
    std::string_view userName{};      // basic credentials, used when both are given
    std::string_view password{};
    std::string_view proxyAddress{};  // empty: no proxy
    std::string_view proxyUserName{};
    std::string_view proxyPassword{};
    int timeoutSeconds = 0;       // limit of each wait (connect, every byte); 0 or less: 30
    Text* location = nullptr;     // out: the target of a "Location: " line
    Text* statusText = nullptr;   // out: "200 OK", or a numbered message
    Bytes* bodyBytes = nullptr;   // out: the raw body
    std::stop_token cancel = {};  // aborts the exchange when stop is requested
};

// A body over the size cap is a failed read: 713 and the empty result. Never throws.
Text accessPage(const PageAccessArgs& args);

// The positional form of the same.
Text accessPage(std::string_view url, int method = 0, std::string_view body = {},
                Text* cookieText = nullptr, Text* responseCookies = nullptr,
                std::string_view headerLines = {}, Text* responseHeaders = nullptr,
                bool noRedirect = false, std::string_view userName = {},
                std::string_view password = {}, std::string_view proxyAddress = {},
                std::string_view proxyUserName = {}, std::string_view proxyPassword = {},
                int timeoutSeconds = 0, Text* location = nullptr, Text* statusText = nullptr,
                Bytes* bodyBytes = nullptr);

// The request header text: the caller's lines, then each default line whose test string is
// not yet in the text (the Cookie line only with a non-empty cookie text).
Text pageRequestHeaders(std::string_view headerLines, std::string_view cookieText);

// The charset a page declares in a meta tag within its first 1024 bytes; empty when none.
Text declaredCharset(std::string_view pageText);

}  // namespace korvalo
