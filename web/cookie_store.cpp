/*
 * Keeps cookies in a process-wide map from cookie domain to an ordered list of name, value and
 * HttpOnly flag, with one mutex around every access. Each member first reduces its URL or host to
 * a cookie domain with cookieDomainOf, so the subdomains of one site share a list. The two free
 * helpers surround an exchange: mergeStoredCookies runs before it to build the outgoing cookie
 * text, and storeExchangedCookies runs after it to remove the cookies the reply dropped and store
 * the rest.
 */
#include "web/cookie_store.h"

#include <algorithm>
#include <cctype>

#include "text/text_cuts.h"
#include "web/cookie_text.h"
#include "web/reply_cookies.h"

namespace korvalo {

namespace {}  // namespace

Text cookieDomainOf(std::string_view urlOrHost) {
    std::string_view host = urlOrHost;
    if (auto p = host.find("http://"); p != std::string_view::npos) {
        host.remove_prefix(p + 7);
    } else if (p = host.find("https://"); p != std::string_view::npos) {
        host.remove_prefix(p + 8);
    }
    host = host.substr(0, host.find('/'));
    if (!host.empty() && host.front() == '[') {
        // An IPv6 literal keeps its colons; the port follows the bracket.
        if (const auto close = host.find(']'); close != std::string_view::npos)
            host = host.substr(0, close + 1);
    } else if (!isIpAddress(host)) {
        // A bare IPv6 address keeps its colons too.
        host = host.substr(0, host.find(':'));
    }
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    Text domain(host);
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (isIpAddress(domain)) return domain;
    const auto lastDot = domain.rfind('.');
    // A host without a dot stays whole; the check also keeps lastDot - 1 below from wrapping
    // around.
    if (lastDot == Text::npos || lastDot == 0) return domain;
    const auto secondDot = domain.rfind('.', lastDot - 1);
    if (secondDot == Text::npos) return domain;
    return domain.substr(secondDot + 1);
}

void InMemoryCookieStore::setCookie(std::string_view urlOrHost, std::string_view name,
                                    std::string_view value, bool httpOnly) {
    name = trimBlanks(name);
    value = trimBlanks(value);
    // A line break or zero byte would go out inside the next Cookie line.
    if (name.empty() || !isSendableCookieText(name) || !isSendableCookieText(value)) return;
    const Text domain = cookieDomainOf(urlOrHost);
    std::lock_guard lock(mutex_);
    auto& jar = byDomain_[domain];
    for (Cookie& c : jar) {
        if (c.name != name) continue;
        // A plain write returns here, leaving the HttpOnly cookie's value and flag as they were,
        // while an HttpOnly write may replace a plain cookie.
        if (c.httpOnly && !httpOnly) return;
        c.value = Text(value);
        c.httpOnly = httpOnly;
        return;
    }
    jar.push_back({Text(name), Text(value), httpOnly});
}

void InMemoryCookieStore::removeCookie(std::string_view urlOrHost, std::string_view name) {
    name = trimBlanks(name);
    const Text domain = cookieDomainOf(urlOrHost);
    std::lock_guard lock(mutex_);
    auto it = byDomain_.find(domain);
    if (it == byDomain_.end()) return;
    std::erase_if(it->second, [&](const Cookie& c) { return c.name == name; });
    // An emptied domain is erased so the map keeps no empty lists.
    if (it->second.empty()) byDomain_.erase(it);
}

Text InMemoryCookieStore::cookies(std::string_view urlOrHost, bool includeHttpOnly) const {
    const Text domain = cookieDomainOf(urlOrHost);
    std::lock_guard lock(mutex_);
    Text out;
    auto it = byDomain_.find(domain);
    if (it == byDomain_.end()) return out;
    for (const Cookie& c : it->second) {
        if (c.httpOnly && !includeHttpOnly) continue;
        if (!out.empty()) out += "; ";
        out += c.name;
        out += '=';
        out += c.value;
    }
    return out;
}

void InMemoryCookieStore::clear() {
    std::lock_guard lock(mutex_);
    byDomain_.clear();
}

CookieStore& systemCookieStore() {
    // C++ guarantees a single construction even when first calls run at the same time, and the
    // object lasts until the process ends.
    static InMemoryCookieStore store;
    return store;
}

void storeExchangedCookies(CookieStore& store, std::string_view domain, const Text& setCookies,
                           const Text& cookieText) {
    for (const Text& piece : split(setCookies, ";")) {
        const Text item = trim(piece);
        // Only an item that holds "=" and ends in "=" or "=deleted" removes a cookie; "path=/" or
        // a bare "HttpOnly" does nothing here.
        if (item.find('=') != Text::npos && isDroppedCookieItem(item))
            store.removeCookie(domain, item.substr(0, item.find('=')));
    }
    for (const Text& piece : split(cookieText, ";")) {
        const auto eq = piece.find('=');
        if (eq == Text::npos) continue;
        // A plain write, so an HttpOnly cookie of the same name keeps its value; setCookie trims
        // name and value and skips unsendable ones.
        store.setCookie(domain, piece.substr(0, eq), piece.substr(eq + 1));
    }
}

void mergeStoredCookies(const CookieStore& store, std::string_view domain, Text& cookieText) {
    // HttpOnly cookies are left out, and the caller's items replace stored ones of the same name.
    Text outgoing = store.cookies(domain);
    cookieText = withoutUnsendableCookies(mergeCookieText(outgoing, cookieText));
}

}  // namespace korvalo
