// The product preview's network side: from a product id to the bytes of its main picture,
// taken from the product's public page.
#pragma once

#include <stop_token>
#include <string_view>

#include "text/text.h"

namespace korvalo {

// Time limit of the picture download (the page fetch keeps its own 30 s).
inline constexpr int kPictureTimeoutSeconds = 30;

// itemUrl + "/item.htm?&id=" + the id trimmed at both ends and percent-encoded (as UTF-8).
// The same URL is fetched for the picture and opened in the browser.
Text productPageUrl(std::string_view productId, std::string_view itemUrl);

// The picture a product page names: the page URL's scheme, ":", then the text between the
// first `<img data-src="` and the next `_50x50.jp` (the full-size picture whose 50 x 50
// thumbnail the page shows). Just the scheme and ":" when either marker is missing.
Text pictureUrlOfPage(std::string_view pageText, std::string_view pageUrl);

// Fetches the product page and then its picture. Empty bytes for a blank id and on any
// failure; never throws. Meant for a worker thread: `cancel` stops both fetches.
Bytes fetchProductPicture(std::string_view productId, std::string_view itemUrl,
                          std::stop_token cancel = {});

}  // namespace korvalo
