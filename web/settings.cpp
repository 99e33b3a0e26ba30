/*
 * Reads the two host URLs and the reply size cap from environment variables, falling back to
 * built-in defaults. urlSetting trims blanks and trailing slashes and adds a scheme when none is
 * given.
 */
#include "web/settings.h"

#include <cstdlib>
#include <string_view>

namespace korvalo {

namespace {

Text urlSetting(const char* variable, const char* fallback) {
    const char* raw = std::getenv(variable);
    std::string_view value = raw != nullptr ? raw : "";
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '/'))
        value.remove_suffix(1);
    if (value.empty()) return fallback;
    if (value.find("://") == std::string_view::npos) return "https://" + Text(value);
    return Text(value);
}

}  // namespace

Text platformUrl() {
    return urlSetting(kPlatformUrlVariable, kDefaultPlatformUrl);
}

Text itemUrl() {
    return urlSetting(kItemUrlVariable, kDefaultItemUrl);
}

std::size_t maxReplyBytes() {
    const char* raw = std::getenv(kMaxReplyVariable);
    std::size_t mib = 0;
    for (const char* p = raw; p != nullptr && *p != '\0'; ++p) {
        // Anything but a plain count, or one too large to mean anything, leaves the default.
        if (*p < '0' || *p > '9' || mib > 1024 * 1024) {
            mib = 0;
            break;
        }
        mib = mib * 10 + std::size_t(*p - '0');
    }
    // A zero, empty or rejected value gives 256 MiB; "2" gives 2 * 1024 * 1024 = 2097152 bytes.
    if (mib == 0) mib = kDefaultMaxReplyMiB;
    return mib * 1024 * 1024;
}

}  // namespace korvalo
