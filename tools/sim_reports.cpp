// The ad platform's market-data reports as the simulator plays them. Each answers a POST whose
// form body carries a valid token and whose Cookie header carries the session cookies (see
// sim_login.cpp); otherwise the reply says "用户未登录或者登录过期". Replies are JSON with quoted
// values and Chinese as percent-encoded UTF-8, generated from the keyword alone, so the same
// keyword always gets the same figures.
//
//   POST /report/getNetworkPerspective.htm?bidwordstr=K&startDate=&endDate=&perspectiveType=1|2
//        type 1: items 站内, 站外; type 2: items PC, 无线 (more with `items`)
//   POST /report/getAreaPerspective.htm?bidwordstr=K&startDate=&endDate=
//        one item per province (34)
//   POST /report/getRelatedBidwordList.htm?bidwordstr=K&theDate=
//        related words with the keyword in bold marks, "<b>…<\/b>"
//
// The common switches (SimulatorState: slow, error, empty, padded) apply to all three. Tests
// and the demo steer the rest over HTTP:
//
//   GET  /sim/reports/config?items=N&provinces=N&relatedWords=N&expireAfter=N&reset=1
//        items per perspective type (default 2), provinces (default 34, at most 34), related
//        words per keyword (default 0: 5 to 12 chosen by the keyword), and the number of report
//        requests answered before the session expires (default -1: never); reset=1 first
//        restores every default and forgets the fixed replies. Replies with the settings.
//   GET  /sim/reports/config?trouble=MODE[&troubleKeyword=K|&troubleAt=N][&troubleTimes=M]
//        the platform misbehaves on purpose: the requests for keyword K (UTF-8), or the N-th
//        report request from now on and the ones after it, get MODE instead of their answer,
//        M times (default 1; -1: every time); with neither K nor N, from the next request on.
//        MODE is one of
//          verify     a verification page (HTML with slider and captcha marks)
//          ratelimit  JSON saying "操作过于频繁"
//          429 403 500  that status with a short body
//          empty      200 with no body
//          stall      no reply for stallMs (default 20000, longer than the client waits)
//        trouble=none switches it off; reset=1 too.
//   POST /sim/reports/fixed?path=P&keyword=K[&perspectiveType=T]   the body becomes the reply
//        of report P for the keyword K (UTF-8, as the request's bidwordstr decodes), for one
//        perspective type or for all; the login is still checked.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "tools/endpoint_groups.h"
#include "tools/platform_text.h"

namespace korvalo::sim {
namespace {

constexpr const char* kNetworkPath = "/report/getNetworkPerspective.htm";
constexpr const char* kAreaPath = "/report/getAreaPerspective.htm";
constexpr const char* kRelatedPath = "/report/getRelatedBidwordList.htm";

constexpr std::string_view kProvinces[] = {
    "北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "上海",
    "江苏", "浙江", "安徽", "福建", "江西",   "山东", "河南", "湖北",   "湖南",
    "广东", "广西", "海南", "重庆", "四川",   "贵州", "云南", "西藏",   "陕西",
    "甘肃", "青海", "宁夏", "新疆", "台湾",   "香港", "澳门"};
constexpr int kProvinceCount = static_cast<int>(std::size(kProvinces));

constexpr std::string_view kRelatedParts[] = {
    "女",   "夏",   "新款", "韩版", "修身", "长袖",   "雪纺", "碎花", "显瘦", "大码",
    "短款", "2016", "春秋", "学生", "宽松", "中长款", "百搭", "潮",   "加厚", "纯棉"};

struct ReportConfig {
    std::mutex mutex;
    int items = 2;
    int provinces = kProvinceCount;
    int relatedWords = 0;
    int expireAfter = -1;
    int answered = 0;  // report requests answered with data since the last reset
    // Misbehaviour on purpose (see the header).
    std::string trouble;
    std::string troubleKeyword;
    int troubleAt = 0;
    int troubleTimes = 0;
    int stallMs = 20000;
    int seen = 0;  // report requests since the trouble was set
    // path + "\n" + keyword + "\n" + perspective type (or nothing) -> body
    std::map<std::string, std::string> fixedReplies;

    void reset() {
        items = 2;
        provinces = kProvinceCount;
        relatedWords = 0;
        expireAfter = -1;
        answered = 0;
        fixedReplies.clear();
        trouble.clear();
        troubleKeyword.clear();
        troubleAt = 0;
        troubleTimes = 0;
        stallMs = 20000;
        seen = 0;
    }

    // The misbehaviour this request gets, if any (counted down).
    std::string takeTrouble(const std::string& keyword) {
        ++seen;
        if (trouble.empty() || troubleTimes == 0) return {};
        const bool hit = !troubleKeyword.empty() ? keyword == troubleKeyword
                                                 : troubleAt > 0 && seen >= troubleAt;
        if (!hit) return {};
        if (troubleTimes > 0) --troubleTimes;
        return trouble;
    }
};

// The figures of a reply follow from the report and the keyword only.
std::mt19937 generatorFor(std::string_view path, std::string_view keyword) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : std::string(path) + "\n" + std::string(keyword)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return std::mt19937(hash);
}

long below(std::mt19937& random, long bound) {
    return static_cast<long>(random() % static_cast<std::uint32_t>(bound));
}

void quoted(std::string& out, std::string_view key, std::string_view value, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":\"";
    out += value;
    out += '"';
}

void quoted(std::string& out, std::string_view key, long value) {
    quoted(out, key, std::to_string(value));
}

std::string okReply(const std::string& resultJson) {
    return R"({"code":"200","msg":"","result":)" + resultJson + "}";
}

std::string notLoggedInReply() {
    return R"({"code":"601","msg":")" + percentEncodeNonAscii("用户未登录或者登录过期") +
           R"(","result":null})";
}

std::string networkReply(std::string_view keyword, int type, int items) {
    std::mt19937 random = generatorFor(std::string(kNetworkPath) + std::to_string(type), keyword);
    static constexpr std::string_view kTypeNames[2][2] = {{"站内", "站外"}, {"PC", "无线"}};
    std::string out = "[";
    long shareLeft = 10000;
    for (int i = 0; i < items; ++i) {
        const std::string name = i < 2 ? std::string(kTypeNames[type == 2][i])
                                       : std::string(kTypeNames[type == 2][1]) + std::to_string(i);
        const long share = i + 1 == items ? shareLeft : below(random, shareLeft + 1);
        shareLeft -= share;
        if (i > 0) out += ',';
        out += '{';
        quoted(out, "networkType", percentEncodeNonAscii(name), true);
        quoted(out, "impressionRate", share);
        quoted(out, "impression", 1000 + below(random, 900000));
        quoted(out, "click", below(random, 50000));
        quoted(out, "ctr", below(random, 2000));
        quoted(out, "cvr", below(random, 1500));
        quoted(out, "avgPrice", 20 + below(random, 480));
        quoted(out, "competition", below(random, 5000));
        out += '}';
    }
    return okReply(out + "]");
}

std::string areaReply(std::string_view keyword, int provinces) {
    std::mt19937 random = generatorFor(kAreaPath, keyword);
    std::string out = R"({"areaList":[)";
    for (int i = 0; i < provinces; ++i) {
        if (i > 0) out += ',';
        out += '{';
        quoted(out, "area", percentEncodeNonAscii(kProvinces[i]), true);
        quoted(out, "impression", 100 + below(random, 90000));
        quoted(out, "click", below(random, 5000));
        quoted(out, "ctr", below(random, 2000));
        quoted(out, "cvr", below(random, 1500));
        quoted(out, "avgPrice", 20 + below(random, 480));
        out += '}';
    }
    return okReply(out + "]}");
}

std::string relatedReply(std::string_view keyword, int words) {
    std::mt19937 random = generatorFor(kRelatedPath, keyword);
    if (words <= 0) words = 5 + static_cast<int>(below(random, 8));
    std::string out = R"({"relatedWords":[)";
    out.reserve(static_cast<std::size_t>(words) * 200 + 64);
    const auto part = [&] { return kRelatedParts[below(random, std::size(kRelatedParts))]; };
    for (int i = 0; i < words; ++i) {
        std::string word;
        for (long p = below(random, 3); p > 0; --p) word += part();
        word += "<b>";
        word += keyword;
        word += "<\\/b>";
        for (long p = 1 + below(random, 3); p > 0; --p) word += part();
        if (i > 0) out += ',';
        out += '{';
        quoted(out, "word", percentEncodeNonAscii(word), true);
        quoted(out, "impression", 100 + below(random, 900000));
        quoted(out, "click", below(random, 100000));
        quoted(out, "ctr", below(random, 2000));
        quoted(out, "cvr", below(random, 1500));
        quoted(out, "avgPrice", 5 + below(random, 400));
        quoted(out, "competition", below(random, 5000));
        out += '}';
    }
    return okReply(out + "]}");
}

// The raw value of a form field of an x-www-form-urlencoded body.
std::string formField(std::string_view body, std::string_view name) {
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view item = body.substr(start, end - start);
        if (item.size() > name.size() && item.substr(0, name.size()) == name &&
            item[name.size()] == '=')
            return std::string(item.substr(name.size() + 1));
        start = end + 1;
    }
    return {};
}

using ReplyMaker = std::string (*)(const httplib::Request&, ReportConfig&, std::string_view);

// Fills `res` as the platform does when it misbehaves in `mode`; false for an unknown mode.
bool misbehave(const std::string& mode, int stallMs, httplib::Response& res,
               SimulatorState& state) {
    if (mode == "verify") {
        res.status = 200;
        res.set_content(
            "<!DOCTYPE html><html><head><title>安全验证</title></head><body>"
            "<div id=\"nocaptcha\" class=\"nc-container slider\"></div>"
            "<p>请拖动滑块完成验证</p></body></html>",
            "text/html; charset=utf-8");
    } else if (mode == "ratelimit") {
        res.status = 200;
        res.set_content(R"({"code":"429","msg":")" +
                            percentEncodeNonAscii("操作过于频繁，请稍后再试") +
                            R"(","result":null})",
                        "application/json; charset=utf-8");
    } else if (mode == "429" || mode == "403" || mode == "500") {
        res.status = std::stoi(mode);
        res.set_content("simulated " + mode, "text/plain");
    } else if (mode == "empty") {
        res.status = 200;
        res.set_content("", "application/json; charset=utf-8");
    } else if (mode == "stall") {
        state.sleepUnlessStopping(stallMs);
        res.status = 200;
        res.set_content(R"({"code":"200","msg":"","result":[]})", "application/json");
    } else {
        return false;
    }
    return true;
}

void answerReport(const httplib::Request& req, httplib::Response& res, SimulatorState& state,
                  ReportConfig& config, ReplyMaker make) {
    if (state.replyBySwitches(res)) return;
    const std::string keyword = textParam(req, "bidwordstr");
    std::string trouble;
    int stallMs = 0;
    {
        std::lock_guard guard(config.mutex);
        trouble = config.takeTrouble(keyword);
        stallMs = config.stallMs;
    }
    if (!trouble.empty() && misbehave(trouble, stallMs, res, state)) return;
    std::string body;
    bool loggedIn = state.isValidToken(formField(req.body, "token")) &&
                    state.cookieHeaderHasSession(req.get_header_value("Cookie"));
    {
        std::lock_guard guard(config.mutex);
        if (loggedIn && config.expireAfter >= 0 && config.answered >= config.expireAfter) {
            state.clearSession();
            loggedIn = false;
        }
        if (loggedIn) {
            ++config.answered;
            const std::string key = req.path + "\n" + keyword + "\n";
            const std::string type = textParam(req, "perspectiveType");
            auto fixed = config.fixedReplies.find(key + type);
            if (fixed == config.fixedReplies.end()) fixed = config.fixedReplies.find(key);
            body = fixed != config.fixedReplies.end() ? fixed->second : make(req, config, keyword);
        }
    }
    if (!loggedIn) body = notLoggedInReply();
    state.padBody(body);
    res.set_content(body, "application/json; charset=utf-8");
}

std::string configText(const ReportConfig& c) {
    return "items=" + std::to_string(c.items) + "\nprovinces=" + std::to_string(c.provinces) +
           "\nrelatedWords=" + std::to_string(c.relatedWords) +
           "\nexpireAfter=" + std::to_string(c.expireAfter) +
           "\ntrouble=" + (c.trouble.empty() ? std::string("none") : c.trouble) +
           "\ntroubleTimes=" + std::to_string(c.troubleTimes) +
           "\nfixedReplies=" + std::to_string(c.fixedReplies.size()) + "\n";
}

void registerReportEndpoints(httplib::Server& server, SimulatorState& state) {
    auto config = std::make_shared<ReportConfig>();

    server.Post(kNetworkPath, [&state, config](const httplib::Request& req,
                                               httplib::Response& res) {
        answerReport(req, res, state, *config,
                     [](const httplib::Request& r, ReportConfig& c, std::string_view keyword) {
                         if (keyword.empty()) return okReply("[]");
                         return networkReply(keyword, intParam(r, "perspectiveType", 1), c.items);
                     });
    });
    server.Post(kAreaPath, [&state, config](const httplib::Request& req, httplib::Response& res) {
        answerReport(req, res, state, *config,
                     [](const httplib::Request&, ReportConfig& c, std::string_view keyword) {
                         if (keyword.empty()) return okReply(R"({"areaList":[]})");
                         return areaReply(keyword, c.provinces);
                     });
    });
    server.Post(
        kRelatedPath, [&state, config](const httplib::Request& req, httplib::Response& res) {
            answerReport(req, res, state, *config,
                         [](const httplib::Request&, ReportConfig& c, std::string_view keyword) {
                             if (keyword.empty()) return okReply(R"({"relatedWords":[]})");
                             return relatedReply(keyword, c.relatedWords);
                         });
        });

    server.Get("/sim/reports/config", [config](const httplib::Request& req,
                                               httplib::Response& res) {
        std::lock_guard guard(config->mutex);
        if (intParam(req, "reset", 0) == 1) config->reset();
        config->items = std::max(0, intParam(req, "items", config->items));
        config->provinces =
            std::clamp(intParam(req, "provinces", config->provinces), 0, kProvinceCount);
        config->relatedWords = std::max(0, intParam(req, "relatedWords", config->relatedWords));
        if (req.has_param("trouble")) {
            const std::string mode = textParam(req, "trouble");
            config->trouble = mode == "none" ? std::string() : mode;
            config->troubleKeyword = textParam(req, "troubleKeyword");
            // Without a keyword or a position the very next request misbehaves.
            config->troubleAt = intParam(req, "troubleAt", config->troubleKeyword.empty() ? 1 : 0);
            config->troubleTimes = intParam(req, "troubleTimes", 1);
            config->seen = 0;
        }
        config->stallMs = std::max(0, intParam(req, "stallMs", config->stallMs));
        if (req.has_param("expireAfter")) {
            config->expireAfter = intParam(req, "expireAfter", -1);
            config->answered = 0;
        }
        res.set_content(configText(*config), "text/plain");
    });
    server.Post("/sim/reports/fixed",
                [config](const httplib::Request& req, httplib::Response& res) {
                    const std::string path = textParam(req, "path");
                    const std::string keyword = textParam(req, "keyword");
                    const std::string type = textParam(req, "perspectiveType");
                    std::lock_guard guard(config->mutex);
                    config->fixedReplies[path + "\n" + keyword + "\n" + type] = req.body;
                    res.set_content(configText(*config), "text/plain");
                });
}

}  // namespace

KORVALO_SIMULATOR_GROUP(registerReportEndpoints);

}  // namespace korvalo::sim
