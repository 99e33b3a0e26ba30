// The host settings, read from the environment, with the marketplace's real hosts as defaults.
// Values are scheme and host (and port), e.g. "http://127.0.0.1:8080"; a value without a
// scheme gets "https://", a trailing "/" is dropped, an unset or blank variable gives the
// default.
#pragma once

#include <cstddef>

#include "text/text.h"

namespace korvalo {

inline constexpr const char* kPlatformUrlVariable = "KORVALO_PLATFORM_URL";
inline constexpr const char* kItemUrlVariable = "KORVALO_ITEM_URL";
inline constexpr const char* kDefaultPlatformUrl = "https://subway.simba.taobao.com";
inline constexpr const char* kDefaultItemUrl = "https://item.taobao.com";
// The largest reply body the HTTP routines accept, in MiB; a larger one is a failed read.
inline constexpr const char* kMaxReplyVariable = "KORVALO_MAX_REPLY_MB";
inline constexpr std::size_t kDefaultMaxReplyMiB = 256;

// The ad platform (login page, login info, reports).
Text platformUrl();
// The product pages.
Text itemUrl();
// The reply size cap in bytes: the variable's whole number of MiB (1 or more), else 256 MiB.
std::size_t maxReplyBytes();

}  // namespace korvalo
