// Shared libcurl plumbing for the HTTP routines: one-time global set-up, owning handles, the
// options every exchange gets, and the abort hook that lets a closing program stop a transfer.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace korvalo {

// Initialises libcurl once per process (thread-safe). False when libcurl cannot be used or
// lacks HTTP.
bool curlReady();

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// An owned request header list.
class CurlHeaderList {
  public:
    CurlHeaderList() = default;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    ~CurlHeaderList() { curl_slist_free_all(list_); }

    // False when the line could not be stored.
    bool append(const std::string& line);
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// A new easy handle (null when none can be made) with what every exchange of the program
// needs: only http and https (also across redirects), HTTP/1.1, no proxy from the
// environment, no signals (worker threads), no curl cookie engine, no progress meter.
CurlEasy newCurlEasy();

// A header block line as curl wants it: "Name:" alone would delete a header, so an empty value
// is written "Name;", which sends the header with nothing behind it.
std::string curlHeaderLine(std::string_view name, std::string_view value);

}  // namespace korvalo
