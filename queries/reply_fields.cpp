#include "queries/reply_fields.h"

#include <cstring>

#include "login/session.h"
#include "text/numbers.h"
#include "text/text_cuts.h"
#include "text/text_scan.h"
#include "text/url_coding.h"
#include "web/http_request.h"

namespace korvalo {

Text fetchDecodedReply(const Text& url, const Text& bodyPrefix, const Text& bodySuffix,
                       std::stop_token cancel) {
    const Text reply = withSession([&](const Text& token, Text& cookie) {
        // The body is built from the token as it stands when the request goes out.
        return scriptedHttpRequestText(url, "post", bodyPrefix + token + bodySuffix, cookie,
                                       nullptr, nullptr, nullptr, false, 0, nullptr, {},
                                       std::move(cancel));
    });
    return percentDecode(reply, true);
}

Text insightRefererPart(const Text& kws, std::string_view tab) {
    return "&_referer=%2Ftools%2Finsight%2Fqueryresult%3Fkws%3D" + kws + "%26tab%3D" + Text(tab) +
           "%26start%3D%26end%3D";
}

FieldSpec quotedField(std::string_view stem) {
    FieldSpec field;
    field.keyText = Text(stem) + "\":\"";
    field.pattern = field.keyText + ".*?\"";
    field.closing = "\"";
    return field;
}

FieldSpec relatedWordField() {
    FieldSpec field;
    field.keyText = "word\":\"";
    field.pattern = "word\":\".*?\",";
    field.closing = "\",";
    field.removeBoldMarks = true;
    return field;
}

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Removes every occurrence of `what` (left to right, on character boundaries) in place, as
// replace(text, what, "") does, without a new allocation. The search reads only bytes at or
// behind the read position, which the writes never reach.
void eraseAll(Text& text, std::string_view what) {
    std::size_t read = findAt(text, what, 0, false);
    if (read == std::string_view::npos) return;
    std::size_t write = read;
    read += what.size();
    while (true) {
        const std::size_t at =
            read < text.size() ? findAt(text, what, read, false) : std::string_view::npos;
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        std::memmove(text.data() + write, text.data() + read, end - read);
        write += end - read;
        if (at == std::string_view::npos) break;
        read = at + what.size();
    }
    text.resize(write);
}

}  // namespace

namespace {

// The cleaning of cleanMatch done on the match's own buffer.
void cleanInPlace(Text& text, const FieldSpec& field) {
    // A match begins with its key text and ends at the first closing text behind it: then the
    // two removals are cuts by length. Anything else takes the general removals.
    const std::string_view key = field.keyText;
    const std::string_view closing = field.closing;
    if (startsWith(text, key)) {
        const std::string_view rest = std::string_view(text).substr(key.size());
        const std::size_t at =
            closing.empty() ? std::string_view::npos : findAt(rest, closing, 0, false);
        if (at != std::string_view::npos) text.erase(key.size() + at, closing.size());
        text.erase(0, key.size());
    } else {
        text = replace(replace(text, key, "", 1), closing, "", 1);
    }
    if (field.removeBoldMarks && text.find('<') != Text::npos) {
        eraseAll(text, "<b>");
        eraseAll(text, "<\\/b>");
    }
}

}  // namespace

Text cleanMatch(std::string_view match, const FieldSpec& field) {
    Text value(match);
    cleanInPlace(value, field);
    return value;
}

int itemCount(const Text& decodedReply, const FieldSpec& countingField) {
    return occurrenceCount(decodedReply, countingField.keyText);
}

ReplyFields::ReplyFields(const Text& decodedReply, const std::vector<FieldSpec>& fields)
    : fields_(fields), matches_(fields.size()) {
    const RegexSubject subject(decodedReply);
    for (std::size_t f = 0; f < fields_.size(); ++f)
        matches_[f].execute(fields_[f].pattern, subject);
}

Text ReplyFields::value(std::size_t field, int n) const {
    if (field >= matches_.size()) return {};
    Text match = matches_[field].matchText(n);
    if (!match.empty()) cleanInPlace(match, fields_[field]);
    return match;
}

namespace {

// The usual value, a whole number of at most ten digits: its hundredths are written straight
// from the digits. The number times 0.01 lies far closer to n / 100 than the 13 digits of
// number text can tell apart, so the text is the same as the general way gives.
bool wholeHundredthsText(std::string_view value, Text& out) {
    const bool negative = !value.empty() && value[0] == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty() || digits.size() > 10) return false;
    long long n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n == 0) return false;  // "-0" keeps its sign the general way
    out = negative ? "-" : "";
    out += std::to_string(n / 100);
    const int cents = static_cast<int>(n % 100);
    if (cents != 0) {
        out += '.';
        out += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
    }
    return true;
}

}  // namespace

Text hundredthsText(std::string_view value) {
    Text text;
    if (wholeHundredthsText(value, text)) return text;
    return numberText(numberOfText(value) * 0.01);
}

Text hundredthsPercentText(std::string_view value) {
    return hundredthsText(value) + "%";
}

Text oneDecimalForm(std::string_view numberText) {
    Text text(numberText);
    if (find(text, ".") == kNotFound) text += ".0001";
    return left(text, find(text, ".") + 1);
}

}  // namespace korvalo
