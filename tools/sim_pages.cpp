// Product pages, their pictures, and pages that declare a charset.
#include <iconv.h>

#include <cctype>
#include <string>

#include "tools/endpoint_groups.h"
#include "tools/product_pictures.h"

namespace korvalo::sim {

namespace {

// The sample texts of the charset pages, in UTF-8; Big5 needs the traditional one.
const std::string kSampleText = "淘宝直通车关键词：连衣裙";
const std::string kTraditionalSampleText = "淘寶直通車關鍵詞：連衣裙";

// UTF-8 text in another charset; the UTF-8 bytes when iconv does not know the charset.
std::string encoded(const std::string& utf8, const std::string& charset) {
    iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == std::size_t(-1)) return utf8;
    out.resize(out.size() - outLeft);
    return out;
}

std::string pathSafe(const std::string& id) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// GET /item.htm?&id=ID: a product page showing the picture as a 50 x 50 thumbnail. The ids
// "nopic" (no picture tag) and "noend" (a tag without the thumbnail suffix) give broken pages.
void productPage(const httplib::Request& req, httplib::Response& res, SimulatorState& state) {
    if (state.replyBySwitches(res)) return;
    const std::string id = req.get_param_value("id");
    std::string host = req.get_header_value("Host");
    std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\">\r\n<title>" +
                       pathSafe(id) +
                       "</title>\r\n</head>\r\n<body>\r\n<div id=\"J_ImgBooth\">\r\n";
    if (id == "noend") {
        page += "<img data-src=\"//" + host + "/pic/noend.png\" />\r\n";
    } else if (id != "nopic") {
        page += "<img data-src=\"//" + host + "/pic/" + pathSafe(id) + ".png_50x50.jpg\" />\r\n";
    }
    page += "</div>\r\n</body>\r\n</html>\r\n";
    state.padBody(page);
    res.set_content(page, "text/html; charset=gbk");
}

// GET /pic/NAME: NAME "ID.png" is the full-size picture of ID, "ID.png_50x50.jpg" its
// thumbnail (both PNG data whatever the name says).
void picture(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    const std::string thumbSuffix = "_50x50.jpg";
    const bool thumbnail = name.size() > thumbSuffix.size() && name.ends_with(thumbSuffix);
    if (thumbnail) name.resize(name.size() - thumbSuffix.size());
    if (!name.ends_with(".png")) {
        res.status = 404;
        return;
    }
    name.resize(name.size() - 4);
    res.set_content(productPicturePng(name, thumbnail), "image/png");
}

// GET /page?enc=CHARSET&declare=CHARSET&style=charset|http-equiv&late=1&text=traditional: a
// page whose text is encoded in `enc` (default utf-8) and that declares `declare` (default:
// enc; "none": no declaration) in a meta tag, after 1100 bytes of padding when `late` is given.
void charsetPage(const httplib::Request& req, httplib::Response& res) {
    const std::string enc = req.has_param("enc") ? req.get_param_value("enc") : "utf-8";
    const std::string declare = req.has_param("declare") ? req.get_param_value("declare") : enc;
    std::string page = "<html><head>";
    if (req.has_param("late")) page += "<!--" + std::string(1100, '-') + "-->";
    if (declare != "none") {
        if (req.get_param_value("style") == "charset") {
            page += "<meta charset=\"" + declare + "\">";
        } else {
            page +=
                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + declare + "\">";
        }
    }
    const std::string& text =
        req.get_param_value("text") == "traditional" ? kTraditionalSampleText : kSampleText;
    page += "<title>" + text + "</title></head><body><p>" + text + "</p></body></html>";
    res.set_content(encoded(page, enc), "text/html");
}

void registerPageEndpoints(httplib::Server& server, SimulatorState& state) {
    server.Get("/item.htm", [&state](const httplib::Request& req, httplib::Response& res) {
        productPage(req, res, state);
    });
    server.Get(R"(/pic/(.+))", picture);
    server.Get("/page", charsetPage);
}

}  // namespace

KORVALO_SIMULATOR_GROUP(registerPageEndpoints);

}  // namespace korvalo::sim
