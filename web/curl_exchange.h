// One libcurl transfer with what the HTTP routines need to know afterwards: the body and the
// header block of the final response, and how far the exchange got when it failed.
#pragma once

#include <curl/curl.h>

#include <stop_token>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvalo {

struct CurlReply {
    CURLcode code = CURLE_OK;
    Bytes body;
    // The final response's status line and header lines, each ending in CR LF, then an empty
    // line once the head is complete. Heads of followed redirects and interim (1xx) replies are
    // not kept.
    std::string head;
    bool connected = false;     // a connection stood for the request last sent
    bool headStarted = false;   // the final response's status line arrived
    bool headComplete = false;  // ... and the whole of its head
    curl_off_t bytesSent = 0;   // request body bytes sent
};

// Sets the body, header and connection callbacks on `h` (whose URL, method, headers and limits
// are already set) and performs the transfer. `followRedirects` must match the handle's
// CURLOPT_FOLLOWLOCATION so that redirect heads are told from the final one. A stop request on
// `cancel` ends the transfer at once with CURLE_ABORTED_BY_CALLBACK.
CurlReply performCurl(CURL* h, bool followRedirects, const std::stop_token& cancel = {});

// Sets the request method and body on `h`: GET without a body and HEAD as such, POST as a
// form post, any other verb (or a GET with a body) as a custom request carrying the body.
// `body` must outlive the transfer.
bool setCurlMethod(CURL* h, std::string_view method, const Bytes& body);

// The header lines of a head (status line and the closing empty line left out), each ending
// in CR LF.
std::string headerLinesOfHead(std::string_view head);

}  // namespace korvalo
