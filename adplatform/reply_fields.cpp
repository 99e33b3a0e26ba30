/*
 * Helpers for the query replies: one posts a request with the current session and percent-decodes
 * the reply, one builds referer text, and the rest pull values out of the reply by regex. A
 * FieldSpec holds the literal key text, a lazy pattern that runs to the closing text, and the
 * closing text to strip. ReplyFields runs every pattern once over the reply, and value() cleans
 * the n-th match into a bare value.
 */
#include "adplatform/reply_fields.h"

#include "adplatform/session.h"
#include "text/numbers.h"
#include "text/text_cuts.h"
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
    // For stem "click" the key is click":" and the pattern click":".*?", so each match stops at
    // the first quote after the value.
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

Text cleanMatch(std::string_view match, const FieldSpec& field) {
    // Only the first key and the first closing text are removed, so the match click":"12" becomes
    // 12.
    Text value = replace(match, field.keyText, "", 1);
    value = replace(value, field.closing, "", 1);
    if (field.removeBoldMarks) {
        value = replace(value, "<b>", "");
        value = replace(value, "<\\/b>", "");
    }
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
    const Text match = matches_[field].matchText(n);
    // An out-of-range field or a missing n-th match gives empty text rather than failing.
    return match.empty() ? Text() : cleanMatch(match, fields_[field]);
}

Text hundredthsText(std::string_view value) {
    // Scales the parsed number by 0.01, so "1234" yields the value 12.34 before numberText formats
    // it.
    return numberText(numberOfText(value) * 0.01);
}

Text hundredthsPercentText(std::string_view value) {
    return hundredthsText(value) + "%";
}

Text oneDecimalForm(std::string_view numberText) {
    Text text(numberText);
    // Text without a decimal point gets ".0001" appended, so the cut below always finds a point to
    // measure from.
    if (find(text, ".") == kNotFound) text += ".0001";
    return left(text, find(text, ".") + 1);
}

}  // namespace korvalo
