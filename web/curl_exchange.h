// One HTTP exchange through libcurl with what the HTTP routines need to know afterwards: the
// body and the header block of the final response, and how far the exchange got when it
// failed. Redirects are followed here, hop by hop, so that each target can be vetted before
// anything is sent to it.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvalo {

enum class Redirects {
    None,        // the first reply is the final one
    SameOrigin,  // followed only to the same scheme, host and port; else that reply is final
    Any,         // followed to any http or https target
};

struct CurlLimits {
    long connectMs = 15000;  // name lookup, connection and TLS handshake
    long idleMs = 15000;     // no byte sent or received for this long ends the exchange
    std::size_t maxBodyBytes = 256u * 1024 * 1024;  // a larger body is a failed read
    Redirects redirects = Redirects::None;
    int maxRedirects = 10;
};

struct CurlReply {
    CURLcode code = CURLE_OK;
    Bytes body;
    // The final response's status line and header lines, each ending in CR LF, then an empty
    // line once the head is complete. Interim (1xx) heads are not kept.
    std::string head;
    // The URL the final response came from (the request URL, or a followed redirect's target).
    std::string url;
    bool connected = false;     // a connection stood for the request last sent
    bool headStarted = false;   // the final response's status line arrived
    bool headComplete = false;  // ... and the whole of its head
    bool tooLarge = false;      // the body was, or was announced, larger than the cap
    curl_off_t bytesSent = 0;   // request body bytes sent
};

// Sets the body, header and connection callbacks on `h` (whose URL, method, headers and other
// options are already set) and performs the exchange under `limits`. A stop request on
// `cancel` ends it at once with CURLE_ABORTED_BY_CALLBACK; a wait longer than the idle limit
// ends it with CURLE_OPERATION_TIMEDOUT; a body over the cap with CURLE_FILESIZE_EXCEEDED and
// `tooLarge` set. A followed 303 (and a POST answered by 301 or 302) turns into a GET, as
// browsers do; 307 and 308 keep method and body.
CurlReply performCurl(CURL* h, const CurlLimits& limits, const std::stop_token& cancel = {});

// Sets the request method and body on `h`: GET without a body and HEAD as such, POST as a
// form post, any other verb (or a GET with a body) as a custom request carrying the body.
// `body` must outlive the transfer.
bool setCurlMethod(CURL* h, std::string_view method, const Bytes& body);

// The header lines of a head (status line and the closing empty line left out), each ending
// in CR LF.
std::string headerLinesOfHead(std::string_view head);

// True when both URLs have the same scheme, host (ASCII case ignored) and port (default ports
// filled in). False when either cannot be parsed.
bool sameOrigin(std::string_view a, std::string_view b);

// The lower-cased host of a URL (an IPv6 literal keeps its brackets); empty when it has none.
std::string hostOfUrl(std::string_view url);

}  // namespace korvalo
