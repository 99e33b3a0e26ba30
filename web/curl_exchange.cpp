#include "web/curl_exchange.h"

#include <memory>
#include <new>

namespace korvalo {

namespace {

struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct Collector {
    CurlReply& reply;
    bool follow;
    int status = 0;
    bool hasLocation = false;
    bool discardBody = false;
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

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto& c = *static_cast<Collector*>(userdata);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
        if (line.starts_with("HTTP/")) {
            c.reply.head.assign(line);
            c.reply.head += "\r\n";
            c.reply.headStarted = true;
            c.reply.headComplete = false;
            c.hasLocation = false;
            c.status = 0;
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
                c.reply.headStarted = false;
            } else if (c.follow && isFollowedRedirect(c.status) && c.hasLocation) {
                // curl goes on to the target; what comes next is a new exchange.
                c.reply.headStarted = false;
                c.reply.connected = false;
                c.discardBody = true;
            } else {
                c.reply.headComplete = true;
                c.discardBody = false;
                c.reply.body.clear();
            }
        } else {
            if (startsWithIgnoringCase(line, "location:")) c.hasLocation = true;
            c.reply.head.append(line);
            c.reply.head += "\r\n";
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto& c = *static_cast<Collector*>(userdata);
    const size_t n = size * count;
    if (c.discardBody) return n;
    try {
        c.reply.body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

int onConnected(void* userdata, char*, char*, int, int) {
    static_cast<Collector*>(userdata)->reply.connected = true;
    return CURL_PREREQFUNC_OK;
}

}  // namespace

CurlReply performCurl(CURL* h, bool followRedirects, const std::stop_token& cancel) {
    CurlReply reply;
    Collector collector{reply, followRedirects};
    const bool ready = curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
                       curl_easy_setopt(h, CURLOPT_HEADERDATA, &collector) == CURLE_OK &&
                       curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
                       curl_easy_setopt(h, CURLOPT_WRITEDATA, &collector) == CURLE_OK &&
                       curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected) == CURLE_OK &&
                       curl_easy_setopt(h, CURLOPT_PREREQDATA, &collector) == CURLE_OK;
    CurlMulti multi(curl_multi_init());
    if (!ready || !multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    // The transfer runs through a multi handle only so that a stop request can wake it.
    reply.code = CURLE_ABORTED_BY_CALLBACK;
    {
        std::stop_callback wake(cancel, [&multi] { curl_multi_wakeup(multi.get()); });
        int running = 1;
        while (!cancel.stop_requested()) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                reply.code = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
                        reply.code = msg->data.result;
                }
                break;
            }
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
                reply.code = CURLE_FAILED_INIT;
                break;
            }
        }
    }
    curl_multi_remove_handle(multi.get(), h);
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &reply.bytesSent);
    return reply;
}

bool setCurlMethod(CURL* h, std::string_view method, const Bytes& body) {
    if (method == "HEAD") return curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (method == "GET" && body.empty())
        return curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    bool ok =
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    if (ok && method != "POST") {
        const std::string verb(method);
        ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str()) == CURLE_OK;
    }
    return ok;
}

std::string headerLinesOfHead(std::string_view head) {
    const auto firstEnd = head.find("\r\n");
    if (firstEnd == std::string_view::npos) return {};
    std::string_view lines = head.substr(firstEnd + 2);
    if (lines.ends_with("\r\n\r\n")) lines.remove_suffix(2);
    if (lines == "\r\n") return {};
    return std::string(lines);
}

}  // namespace korvalo
