// A plain HTTP GET of bytes: no cookies, no extra header lines, redirects followed.
#pragma once

#include <stop_token>
#include <string_view>

#include "text/text.h"

namespace korvalo {

// The body of a successful (2xx) reply; empty bytes on any failure, a reply over the size cap
// included. `timeoutSeconds` bounds each wait (connecting, then every stretch without a byte
// arriving). Never throws.
Bytes downloadBytes(std::string_view url, int timeoutSeconds, std::stop_token cancel = {});

}  // namespace korvalo
