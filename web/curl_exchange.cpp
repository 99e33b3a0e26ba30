/*
 * Runs one HTTP exchange through libcurl on an easy handle the caller has prepared. It drives the
 * handle through a private multi handle so that each wait can be bounded and a stop request can
 * wake it. performCurl turns libcurl's own redirect following off and loops: transferOnce performs
 * one request, onHeader and onBody fill a CurlReply through a Collector, and performCurl then vets
 * the Location target's scheme, origin and hop count before changing method or URL. originOf
 * parses URLs with libcurl's URL API and backs the origin and host helpers.
 */
#include "web/curl_exchange.h"

#include <chrono>
#include <memory>
#include <new>

namespace korvalo {

namespace {

struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// Per-transfer state shared by the header, body and pre-request callbacks; it refers to the reply
// being built and lives on transferOnce's stack for the whole transfer.
struct Collector {
    CurlReply& reply;
    std::size_t maxBody;
    bool headOnly;  // a HEAD request: an announced length brings no body
    int status = 0;
    long long announced = -1;  // Content-Length of the head being read
    std::size_t received = 0;  // head and body bytes that arrived
};

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string lowerCased(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Only these statuses lead the loop to a Location target; 300 and 304 end the exchange as the
// final reply.
bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The number of a Content-Length value; -1 when it is not a plain count.
long long announcedLength(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // At most 18 digits keep n below the long long maximum: "  1024 " gives 1024, while "12a", ""
    // or a 19-digit value gives -1.
    if (value.empty() || value.size() > 18) return -1;
    long long n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// libcurl calls this once per header line, status and blank lines included, for every response of
// the transfer; returning anything other than n makes libcurl abort the transfer with a write
// error.
size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto& c = *static_cast<Collector*>(userdata);
    const size_t n = size * count;
    c.received += n;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
        if (line.starts_with("HTTP/")) {
            // A status line starts a new head and drops any interim head kept so far: "HTTP/1.1
            // 200 OK" sets status to 200.
            c.reply.head.assign(line);
            c.reply.head += "\r\n";
            c.reply.headStarted = true;
            c.reply.headComplete = false;
            c.status = 0;
            c.announced = -1;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9';
                     ++i)
                    c.status = c.status * 10 + (line[i] - '0');
            }
        } else if (!c.reply.headStarted || c.reply.headComplete) {
            // Trailers and stray lines are not part of the head.
        } else if (line.empty()) {
            c.reply.head += "\r\n";
            if (c.status >= 100 && c.status < 200) {
                // An interim (1xx) head ends here; with headStarted false, the lines that follow
                // are ignored until the next status line replaces head.
                c.reply.headStarted = false;
            } else {
                c.reply.headComplete = true;
                c.reply.body.clear();
                if (!c.headOnly && c.announced >= 0) {
                    // A body announced beyond the cap is refused before a byte of it is read;
                    // one within it gets its room at once instead of growing by doubling.
                    if (static_cast<unsigned long long>(c.announced) > c.maxBody) {
                        c.reply.tooLarge = true;
                        return 0;
                    }
                    c.reply.body.reserve(std::size_t(c.announced));
                }
            }
        } else {
            if (startsWithIgnoringCase(line, "content-length:"))
                c.announced = announcedLength(line.substr(15));
            c.reply.head.append(line);
            c.reply.head += "\r\n";
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory aborts the transfer instead of letting the exception pass through
        // libcurl.
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto& c = *static_cast<Collector*>(userdata);
    const size_t n = size * count;
    c.received += n;
    // The cap is checked before appending: with a cap of 10 and 8 bytes held, a 4-byte chunk makes
    // 12 and aborts the transfer.
    if (c.reply.body.size() + n > c.maxBody) {
        c.reply.tooLarge = true;
        return 0;
    }
    try {
        c.reply.body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

// libcurl calls this once a connection stands, just before the request goes out; the flag starts
// the idle clock in transferOnce.
int onConnected(void* userdata, char*, char*, int, int) {
    static_cast<Collector*>(userdata)->reply.connected = true;
    return CURL_PREREQFUNC_OK;
}

std::string effectiveMethod(CURL* h) {
    char* method = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_METHOD, &method);
    return method != nullptr ? std::string(method) : std::string("GET");
}

// One request and its reply, no redirect followed. The multi handle is there only so that a
// stop request can wake the wait and so that every wait can be timed on its own.
CurlReply transferOnce(CURL* h, CURLM* multi, const CurlLimits& limits,
                       const std::stop_token& cancel) {
    using Clock = std::chrono::steady_clock;
    CurlReply reply;
    // A reply to HEAD announces a length but sends no body, so the early size refusal is skipped
    // for it.
    Collector collector{reply, limits.maxBodyBytes, effectiveMethod(h) == "HEAD"};
    // The callbacks are set again on each hop so that they point at this hop's collector; the
    // whole-transfer timeout is turned off, leaving only the connect limit and the idle clock
    // below.
    const bool ready =
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &collector) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK;
    if (!ready || curl_multi_add_handle(multi, h) != CURLM_OK) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    // Preset so that leaving the loop on a stop request reports an abort; a finished transfer
    // overwrites it.
    reply.code = CURLE_ABORTED_BY_CALLBACK;
    // The idle clock starts once a connection stands (the connect limit covers the time
    // before) and restarts whenever a byte goes out or comes in.
    bool timing = false;
    Clock::time_point lastActivity = Clock::now();
    std::size_t lastTotal = 0;
    const auto idle = std::chrono::milliseconds(limits.idleMs);
    int running = 1;
    while (!cancel.stop_requested()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            reply.code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            // The result for h comes from its DONE message; when none is found, the preset abort
            // code stays.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
                    reply.code = msg->data.result;
            }
            break;
        }
        curl_off_t sent = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
        // Activity counts bytes in both directions: head and body bytes received plus request body
        // bytes sent.
        const std::size_t total = collector.received + std::size_t(sent);
        const auto now = Clock::now();
        if (!timing && reply.connected) {
            timing = true;
            lastActivity = now;
            lastTotal = total;
        } else if (total != lastTotal) {
            lastActivity = now;
            lastTotal = total;
        }
        // Each wait lasts at most a second, so the connected flag and the idle time are checked
        // again even when the sockets stay quiet.
        long waitMs = 1000;
        if (timing) {
            const auto quiet = now - lastActivity;
            if (quiet >= idle) {
                reply.code = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // The wait is cut so that it wakes just past the idle deadline: with a 15000 ms limit
            // and 14500 ms of quiet, it waits 501 ms instead of 1000.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(idle - quiet).count() + 1;
            if (left < waitMs) waitMs = long(left);
        }
        // The poll wakes on socket activity, at its timeout, or when the stop callback in
        // performCurl calls curl_multi_wakeup.
        if (curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr) != CURLM_OK) {
            reply.code = CURLE_FAILED_INIT;
            break;
        }
    }
    // Removing the handle lets performCurl use h again for the next hop.
    curl_multi_remove_handle(multi, h);
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &reply.bytesSent);
    char* url = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr)
        reply.url = url;
    // A refused size overrides whatever code libcurl reported, and no partial body is kept.
    if (reply.tooLarge) {
        reply.code = CURLE_FILESIZE_EXCEEDED;
        reply.body = Bytes();
    }
    return reply;
}

struct Origin {
    std::string scheme, host, port;
};

bool originOf(std::string_view url, Origin& origin) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    if (!parts) return false;
    const std::string text(url);
    if (curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
        char* value = nullptr;
        if (curl_url_get(parts.get(), which, &value, flags) != CURLUE_OK) return false;
        out = lowerCased(value);
        curl_free(value);
        return true;
    };
    return part(CURLUPART_SCHEME, 0, origin.scheme) && part(CURLUPART_HOST, 0, origin.host) &&
           part(CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port);
}

bool isHttpUrl(std::string_view url) {
    Origin o;
    return originOf(url, o) && (o.scheme == "http" || o.scheme == "https");
}

}  // namespace

CurlReply performCurl(CURL* h, const CurlLimits& limits, const std::stop_token& cancel) {
    CurlMulti multi(curl_multi_init());
    // libcurl must not follow redirects itself; the loop below vets each target first.
    if (!multi || curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK) {
        CurlReply reply;
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    // Waking the multi handle makes a stop request end a poll at once instead of after its
    // timeout.
    std::stop_callback wake(cancel, [&multi] { curl_multi_wakeup(multi.get()); });
    for (int hop = 0;; ++hop) {
        CurlReply reply = transferOnce(h, multi.get(), limits, cancel);
        // A failure, an incomplete head or Redirects::None returns this hop's reply as the final
        // one.
        if (limits.redirects == Redirects::None || reply.code != CURLE_OK || !reply.headComplete)
            return reply;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* target = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
        if (!isFollowedRedirect(status) || target == nullptr) return reply;
        const std::string next(target);
        // A target we do not go to leaves this reply as the final one, as it came.
        if (!isHttpUrl(next)) return reply;
        if (limits.redirects == Redirects::SameOrigin && !sameOrigin(reply.url, next)) return reply;
        // hop counts the redirects already followed: with maxRedirects 10, the tenth redirect is
        // still followed and an eleventh fails; with 0, the first redirect fails instead of being
        // returned.
        if (hop >= limits.maxRedirects) {
            reply.code = CURLE_TOO_MANY_REDIRECTS;
            reply.headComplete = false;
            reply.body = Bytes();
            return reply;
        }
        const std::string method = effectiveMethod(h);
        // A 303 turns anything but HEAD into a GET, and a 301 or 302 turns only a POST into one;
        // 307 and 308 pass through untouched, so their method and body are sent again.
        if ((status == 303 && method != "HEAD") ||
            ((status == 301 || status == 302) && method == "POST")) {
            if (curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr) != CURLE_OK ||
                curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) != CURLE_OK) {
                reply.code = CURLE_FAILED_INIT;
                return reply;
            }
        }
        // Clearing CURLOPT_CURLU lets the plain URL take effect; every other option the caller
        // set, the header list included, stays on h for the next target.
        if (curl_easy_setopt(h, CURLOPT_CURLU, nullptr) != CURLE_OK ||
            curl_easy_setopt(h, CURLOPT_URL, next.c_str()) != CURLE_OK) {
            reply.code = CURLE_FAILED_INIT;
            return reply;
        }
    }
}

bool setCurlMethod(CURL* h, std::string_view method, const Bytes& body) {
    // CURLOPT_NOBODY makes libcurl send HEAD and read no body.
    if (method == "HEAD") return curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (method == "GET" && body.empty())
        return curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    // The explicit size sends a body containing zero bytes whole, because without it libcurl
    // measures the data with strlen; libcurl does not copy the body.
    bool ok =
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    if (ok && method != "POST") {
        const std::string verb(method);
        ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK;
    }
    return ok;
}

// "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n" gives "A: 1\r\n"; a head holding only the status line and the
// empty line gives the empty text, as does one without any CR LF.
std::string headerLinesOfHead(std::string_view head) {
    const auto firstEnd = head.find("\r\n");
    if (firstEnd == std::string_view::npos) return {};
    std::string_view lines = head.substr(firstEnd + 2);
    if (lines.ends_with("\r\n\r\n")) lines.remove_suffix(2);
    if (lines == "\r\n") return {};
    return std::string(lines);
}

}  // namespace korvalo

namespace korvalo {

bool sameOrigin(std::string_view a, std::string_view b) {
    Origin x, y;
    // Each URL is parsed on its own, and an unparsable or hostless one makes the answer false.
    return originOf(a, x) && originOf(b, y) && x.scheme == y.scheme && x.host == y.host &&
           x.port == y.port;
}

std::string hostOfUrl(std::string_view url) {
    Origin o;
    return originOf(url, o) ? o.host : std::string();
}

}  // namespace korvalo
