/*
 * Turns a product id into its picture bytes: build the page URL, fetch the page as GBK text, cut
 * the picture URL out of it, then download that URL. Both fetches share one stop token, and any
 * exception gives empty bytes.
 */
#include "web/product_picture.h"

#include "text/text_cuts.h"
#include "text/url_coding.h"
#include "web/curl_download.h"
#include "web/page_access.h"

namespace korvalo {

Text productPageUrl(std::string_view productId, std::string_view itemUrl) {
    Text url(itemUrl);
    url += "/item.htm?&id=";
    url += urlEncode(trim(productId), true, true);
    return url;
}

Text pictureUrlOfPage(std::string_view pageText, std::string_view pageUrl) {
    const auto schemeEnd = pageUrl.find(':');
    Text url(schemeEnd == std::string_view::npos ? "http" : pageUrl.substr(0, schemeEnd));
    url += ':';
    url += textBetween(pageText, "<img data-src=\"", "_50x50.jp");
    return url;
}

Bytes fetchProductPicture(std::string_view productId, std::string_view itemUrl,
                          std::stop_token cancel) {
    try {
        if (trim(productId).empty()) return {};
        const Text pageUrl = productPageUrl(productId, itemUrl);
        PageAccessArgs args;
        args.url = pageUrl;
        args.cancel = cancel;
        const Text page = accessPage(args);
        return downloadBytes(pictureUrlOfPage(page, pageUrl), kPictureTimeoutSeconds, cancel);
    } catch (...) {
        return {};
    }
}

}  // namespace korvalo
