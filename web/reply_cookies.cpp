/*
 * Filters cookies between replies and requests. Cookie items are split on ";" and checked for CR,
 * LF and zero bytes before they go out. A reply's Set-Cookie lines are kept only when their last
 * non-empty Domain attribute domain-matches the replying host. domainMatches allows no suffix
 * match for hosts that isIpv4 or isIpv6 recognise. responseCookiesOf joins the kept items into one
 * "a=1; b=2; " text.
 */
#include "web/reply_cookies.h"

#include <string>

#include "text/text_cuts.h"

namespace korvalo {

namespace {

std::string lowerCased(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isIpv4(std::string_view host) {
    int labels = 0;
    while (true) {
        const auto dot = host.find('.');
        const std::string_view label = host.substr(0, dot);
        if (label.empty() || label.size() > 3) return false;
        int value = 0;
        for (char c : label) {
            if (!isDigit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++labels > 4) return false;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return labels == 4;
}

// A loose test that allows only hex digits, dots and colons, with at least two colons: "::1" and
// "[fe80::1]" pass, and a name with no colon fails.
bool isIpv6(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::size_t colons = 0;
    for (char c : host) {
        if (c == ':') {
            ++colons;
        } else if (!isHexDigit(c) && c != '.') {
            return false;
        }
    }
    return colons >= 2;
}

}  // namespace

bool isSendableCookieText(std::string_view text) {
    // The view is built with length 3 so that the zero byte is one of the searched characters; a
    // plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Text withoutUnsendableCookies(std::string_view cookieText) {
    if (isSendableCookieText(cookieText)) return Text(cookieText);
    // The items that may go out, joined by the separators they stood behind.
    Text out;
    bool first = true;
    std::size_t start = 0;
    // "<=" also visits the item after the last ";", even an empty one. For "a=1; bad\n; b=2;" the
    // items are "a=1", " bad\n", " b=2" and "", which gives "a=1; b=2;".
    while (start <= cookieText.size()) {
        auto end = cookieText.find(';', start);
        if (end == std::string_view::npos) end = cookieText.size();
        const std::string_view item = cookieText.substr(start, end - start);
        if (isSendableCookieText(item)) {
            if (!first) out += ';';
            // Only the first item is trimmed, so later items keep the blank that followed their
            // ";".
            out.append(first ? trimBlanks(item) : item);
            first = false;
        }
        start = end + 1;
    }
    return out;
}

bool domainMatches(std::string_view host, std::string_view domain) {
    domain = trimBlanks(domain);
    while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    const std::string h = lowerCased(host), d = lowerCased(domain);
    if (d.empty() || h.empty()) return false;
    if (h == d) return true;
    // An IP address counts only on an exact match, never as a suffix.
    if (isIpAddress(h)) return false;
    // The character before the suffix must be ".": "shop.example.com" matches "example.com", but
    // "badexample.com" does not.
    return h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.';
}

bool replyCookieCounts(std::string_view setCookieLine, std::string_view replyHost) {
    if (!isSendableCookieText(setCookieLine)) return false;
    const auto firstSemicolon = setCookieLine.find(';');
    // With no attributes there is no Domain, so the cookie counts for any host.
    if (firstSemicolon == std::string_view::npos) return true;
    // The last Domain attribute with a value is the one that counts, as in browsers.
    std::string_view domain;
    std::string_view attributes = setCookieLine.substr(firstSemicolon + 1);
    while (!attributes.empty()) {
        const auto end = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, end);
        attributes =
            end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
        const auto eq = attribute.find('=');
        // Attributes without "=", such as Secure, are skipped.
        if (eq == std::string_view::npos) continue;
        if (lowerCased(trimBlanks(attribute.substr(0, eq))) != "domain") continue;
        const std::string_view value = trimBlanks(attribute.substr(eq + 1));
        // An empty Domain value leaves any earlier value in place.
        if (!value.empty()) domain = value;
    }
    return domain.empty() || domainMatches(replyHost, domain);
}

bool isIpAddress(std::string_view host) {
    return isIpv4(host) || isIpv6(host);
}

Text responseCookiesOf(std::string_view headerText, std::string_view replyHost) {
    Text cookies;
    for (const Text& line : split(headerText, "\r\n")) {
        if (line.find("Set-Cookie") == Text::npos) continue;
        if (!replyCookieCounts(line, replyHost)) continue;
        Text item;
        if (line.find(';') != Text::npos)
            item = textBetweenIgnoringCase(line, "Set-Cookie:", ";");
        else
            item = replace(line, "Set-Cookie:", "", -1, true);
        cookies += trim(item);
        // Every kept item ends in "; ", so a non-empty result ends that way, and no kept line
        // gives an empty text.
        cookies += "; ";
    }
    return cookies;
}

}  // namespace korvalo
