// The system cookie store: the process-wide cookie jar that the login window's browser feeds
// and the scripted HTTP request reads and writes back. Cookies are kept per cookie domain as
// name=value items in the order they were first stored.
#pragma once

#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo {

// The cookie domain of a URL or a bare host: the host (behind the first "http://", else the
// first "https://", else from the start, up to the next "/"), without port, lower-cased and
// cut to its last two labels (a.b.example.com -> example.com). An IP address (dotted IPv4
// with labels 0 to 255, or an IPv6 literal) or a host without a dot is its own domain. A leading
// "." (as browsers write domain cookies) is dropped.
Text cookieDomainOf(std::string_view urlOrHost);

class CookieStore {
  public:
    virtual ~CookieStore() = default;

    // Stores the cookie under the cookie domain of `urlOrHost`. Name and value are trimmed of
    // blanks as a browser does; an empty name, or a name or value holding CR, LF or a zero
    // byte, is ignored. A cookie already stored keeps its
    // place and takes the new value, except that a plain (script) write never overwrites an
    // HttpOnly cookie.
    virtual void setCookie(std::string_view urlOrHost, std::string_view name,
                           std::string_view value, bool httpOnly = false) = 0;
    virtual void removeCookie(std::string_view urlOrHost, std::string_view name) = 0;
    // "a=1; b=2" for the domain of `urlOrHost`, in storing order; the empty text when there
    // is none. HttpOnly cookies are left out unless asked for. No size limit.
    virtual Text cookies(std::string_view urlOrHost, bool includeHttpOnly = false) const = 0;
    virtual void clear() = 0;
};

// The in-memory store, safe to use from any thread.
class InMemoryCookieStore : public CookieStore {
  public:
    void setCookie(std::string_view urlOrHost, std::string_view name, std::string_view value,
                   bool httpOnly = false) override;
    void removeCookie(std::string_view urlOrHost, std::string_view name) override;
    Text cookies(std::string_view urlOrHost, bool includeHttpOnly = false) const override;
    void clear() override;

  private:
    struct Cookie {
        Text name;
        Text value;
        bool httpOnly = false;
    };
    mutable std::mutex mutex_;
    std::map<Text, std::vector<Cookie>> byDomain_;
};

// The one store of the process, alive for the whole run.
CookieStore& systemCookieStore();

// Before an exchange with `domain`: the store's cookies for it with the caller's merged in
// (mergeCookieText), less any that cannot be sent; the caller's text becomes the result.
void mergeStoredCookies(const CookieStore& store, std::string_view domain, Text& cookieText);

// After an exchange with `domain`: the cookies the reply dropped (`setCookies`, items with an
// empty value or "deleted") leave the store, so they are not sent again, and every item of the
// merged cookie text is stored.
void storeExchangedCookies(CookieStore& store, std::string_view domain, const Text& setCookies,
                           const Text& cookieText);

}  // namespace korvalo
