// Generates related-keyword replies shaped like the ad platform's: a JSON body whose values are
// quoted texts, related words as percent-encoded UTF-8 with the seed part in bold marks
// ("<b>" ... "<\/b>", the slash escaped as JSON sends it), and the six figures of each word.
// Deterministic for a given seed, so runs and tests compare like with like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/platform_text.h"

namespace korvalo::bench {

struct RelatedRecord {
    std::string wordUtf8;  // with the bold marks, as it stands in the reply once decoded
    long impression = 0;
    long click = 0;  // hundredths, as sent
    long ctr = 0;    // hundredths of a percent
    long cvr = 0;    // hundredths of a percent
    long avgPrice = 0;
    long competition = 0;
};

inline std::vector<RelatedRecord> relatedRecords(std::size_t count, std::uint32_t seed = 1) {
    static constexpr std::string_view kSeedWords[] = {"连衣裙", "男装",   "T恤", "牛仔裤",
                                                      "半身裙", "羽绒服", "卫衣"};
    static constexpr std::string_view kParts[] = {
        "女",   "夏",   "新款", "韩版", "修身", "长袖",   "雪纺", "碎花", "显瘦", "大码",
        "短款", "2016", "春秋", "学生", "宽松", "中长款", "百搭", "潮",   "加厚", "纯棉"};
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<RelatedRecord> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        RelatedRecord r;
        const std::size_t before = pick(3);
        for (std::size_t p = 0; p < before; ++p) r.wordUtf8 += kParts[pick(std::size(kParts))];
        r.wordUtf8 += "<b>";
        r.wordUtf8 += kSeedWords[pick(std::size(kSeedWords))];
        r.wordUtf8 += "<\\/b>";
        const std::size_t after = 1 + pick(3);
        for (std::size_t p = 0; p < after; ++p) r.wordUtf8 += kParts[pick(std::size(kParts))];
        r.impression = 100 + static_cast<long>(random() % 900000);
        r.click = static_cast<long>(random() % 100000);
        r.ctr = static_cast<long>(random() % 2000);
        r.cvr = static_cast<long>(random() % 1500);
        r.avgPrice = 5 + static_cast<long>(random() % 400);
        r.competition = static_cast<long>(random() % 5000);
        records.push_back(std::move(r));
    }
    return records;
}

// The reply body as the platform sends it (before percent-decoding).
inline std::string relatedReplyText(const std::vector<RelatedRecord>& records) {
    std::string out = R"({"code":"200","msg":"","result":{"relatedWords":[)";
    out.reserve(records.size() * 220 + 64);
    const auto field = [&](std::string_view key, long value) {
        out += ",\"";
        out += key;
        out += "\":\"";
        out += std::to_string(value);
        out += '"';
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RelatedRecord& r = records[i];
        if (i > 0) out += ',';
        out += R"({"word":")";
        out += sim::percentEncodeNonAscii(r.wordUtf8);
        out += '"';
        field("impression", r.impression);
        field("click", r.click);
        field("ctr", r.ctr);
        field("cvr", r.cvr);
        field("avgPrice", r.avgPrice);
        field("competition", r.competition);
        out += '}';
    }
    out += "]}}";
    return out;
}

}  // namespace korvalo::bench
