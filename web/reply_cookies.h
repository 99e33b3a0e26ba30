// Which cookies of a reply count, and which cookie items may go out: a reply sets cookies
// only for the host that sent it, and a cookie that holds a line break or a zero byte is
// never kept or sent, since it would smuggle header lines into the next request.
#pragma once

#include <string_view>

#include "text/text.h"

namespace korvalo {

// The text without the spaces and tabs around it, as cookie names, values and attributes are
// read.
inline std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// True when the text holds no CR, LF or zero byte.
bool isSendableCookieText(std::string_view text);

// The cookie items of a cookie text ("a=1; b=2") without those that cannot be sent; the
// others stay as they are, joined by ";" ("a=1; bad; b=2;" gives "a=1; b=2;").
Text withoutUnsendableCookies(std::string_view cookieText);

// The browsers' domain match: the host equals the domain (a leading "." ignored, ASCII case
// ignored), or it is a name (not an IP address) that ends in "." + domain.
bool domainMatches(std::string_view host, std::string_view domain);

// Whether the cookie of a Set-Cookie header line (the whole line) counts for a reply from
// `replyHost`: not when the line holds a CR, LF or zero byte, nor when it carries a Domain
// attribute that does not domain-match the host.
bool replyCookieCounts(std::string_view setCookieLine, std::string_view replyHost);

// The cookie items a reply's header lines set: each "Set-Cookie" (exact case) line gives its
// item up to the first ";", an item without attributes whole, each followed by "; ". Cookies
// that do not count for the replying host are left out.
Text responseCookiesOf(std::string_view headerText, std::string_view replyHost);

// A real IP address: dotted IPv4 with four labels of 0 to 255, or an IPv6 literal (in
// brackets or bare).
bool isIpAddress(std::string_view host);

}  // namespace korvalo
