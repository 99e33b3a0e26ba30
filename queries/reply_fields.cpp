#include "queries/reply_fields.h"

#include <cstring>

#include "login/session.h"
#include "text/numbers.h"
#include "text/text_cuts.h"
#include "text/text_scan.h"
#include "text/through_utf8.h"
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

// Whether `value` holds no byte `c` and its last character ends with it (read as the text
// routines read characters: a byte of 0x80 or more takes the next one along).
bool endsOnCharacterWithout(std::string_view value, char c) {
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] == c) return false;
        i += static_cast<unsigned char>(value[i]) >= 0x80 ? 2 : 1;
    }
    if (i != value.size()) return false;
    return value.find(c) == std::string_view::npos;
}

// The match with the key text removed once, then the closing text once, then the bold marks
// where the field asks for it. A match that begins with its key text and ends at the first
// closing text behind it (the usual one) is cut by length straight into the value; anything
// else takes the general removals.
Text cleaned(std::string_view match, const FieldSpec& field) {
    const std::string_view key = field.keyText;
    const std::string_view closing = field.closing;
    Text text;
    if (startsWith(match, key)) {
        // A value before a closing text at the very end (what a scan finds), holding no first
        // byte of it and ending on a whole character: the closing text found is that one.
        const std::size_t valueSize = match.size() - key.size();
        if (!closing.empty() && valueSize >= closing.size() &&
            match.substr(match.size() - closing.size()) == closing) {
            const std::string_view value = match.substr(key.size(), valueSize - closing.size());
            if (endsOnCharacterWithout(value, closing[0])) {
                text.assign(value);
                if (field.removeBoldMarks && text.find('<') != Text::npos) {
                    eraseAll(text, "<b>");
                    eraseAll(text, "<\\/b>");
                }
                return text;
            }
        }
        const std::string_view rest = match.substr(key.size());
        const std::size_t at =
            closing.empty() ? std::string_view::npos : findAt(rest, closing, 0, false);
        if (at == std::string_view::npos) {
            text.assign(rest);
        } else {
            text.reserve(rest.size() - closing.size());
            text.append(rest.substr(0, at));
            text.append(rest.substr(at + closing.size()));
        }
    } else {
        text = replace(replace(match, key, "", 1), closing, "", 1);
    }
    if (field.removeBoldMarks && text.find('<') != Text::npos) {
        eraseAll(text, "<b>");
        eraseAll(text, "<\\/b>");
    }
    return text;
}

}  // namespace

Text cleanMatch(std::string_view match, const FieldSpec& field) {
    return cleaned(match, field);
}

int itemCount(const Text& decodedReply, const FieldSpec& countingField) {
    return occurrenceCount(decodedReply, countingField.keyText);
}

ReplyFields::ReplyFields(const Text& decodedReply, const std::vector<FieldSpec>& fields)
    : reply_(decodedReply),
      fields_(fields),
      scanned_(fields.size(), false),
      spans_(fields.size()),
      matches_(fields.size()) {
    std::vector<ScanKey> keys;
    std::vector<std::size_t> keyField;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        ScanKey key;
        if (!scanKeyOf(fields_[f].pattern, fields_[f].keyText, fields_[f].closing, key)) continue;
        scanned_[f] = true;
        keys.push_back(key);
        keyField.push_back(f);
    }
    if (!keys.empty()) {
        std::vector<std::vector<FieldSpan>> found = scanFields(reply_, keys);
        for (std::size_t k = 0; k < keys.size(); ++k) spans_[keyField[k]] = std::move(found[k]);
    }
    if (keys.size() == fields_.size()) return;
    const RegexSubject subject(decodedReply);
    for (std::size_t f = 0; f < fields_.size(); ++f)
        if (!scanned_[f]) matches_[f].execute(fields_[f].pattern, subject);
}

Text ReplyFields::value(std::size_t field, int n) const {
    if (field >= fields_.size() || n < 1) return {};
    Text match;
    if (scanned_[field]) {
        const std::vector<FieldSpan>& spans = spans_[field];
        if (static_cast<std::size_t>(n) > spans.size()) return {};
        const FieldSpan span = spans[static_cast<std::size_t>(n) - 1];
        // The engine would hand the match back from the reply's UTF-8 form.
        const std::string_view text = reply_.substr(span.at, span.size);
        if (comesBackFromUtf8(text)) return cleaned(text, fields_[field]);
        match = throughUtf8(text);
    } else {
        match = matches_[field].matchText(n);
    }
    return match.empty() ? match : cleaned(match, fields_[field]);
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
    // Written back to front into a buffer: sign, whole part, and "." with the cents but a
    // trailing zero.
    char buffer[16];
    char* const end = buffer + sizeof buffer;
    char* at = end;
    const int cents = static_cast<int>(n % 100);
    if (cents != 0) {
        if (cents % 10 != 0) *--at = static_cast<char>('0' + cents % 10);
        *--at = static_cast<char>('0' + cents / 10);
        *--at = '.';
    }
    long long whole = n / 100;
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative) *--at = '-';
    out.assign(at, static_cast<std::size_t>(end - at));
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
