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

}  // namespace korvalo
