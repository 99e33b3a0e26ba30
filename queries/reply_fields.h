// Reading the market-data replies of the ad platform: the field patterns, the cleaning of a
// matched field down to its value, and the cell forms the result lists show (hundredths as
// number text, "%" behind rates, the one-decimal form of the regional list).
//
// A reply is searched once for all fields: fields of the usual shape (a fixed key, ".*?", a
// fixed closing) are found by one scan of the decoded reply (queries/reply_field_scan.h), any
// other pattern runs once over one conversion of it; the n-th item's value is read by index.
#pragma once

#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "queries/reply_field_scan.h"
#include "text/text.h"
#include "web/regex_object.h"

namespace korvalo {

// Sends one report request (POST) to `url` with the body prefix + the current session token +
// suffix, passing the session cookie, all under the session lock; returns the reply
// percent-decoded in UTF-8 mode (as GBK), or the empty text when the request failed.
// `cancel` aborts a transfer in flight.
Text fetchDecodedReply(const Text& url, const Text& bodyPrefix, const Text& bodySuffix,
                       std::stop_token cancel);

// The body of a report request before the session token.
inline constexpr std::string_view kReportBodyPrefix = "sla=json&isAjaxRequest=true&token=";
// The body after the token: the insight page the request comes from, for keyword `kws` (as
// the page's address holds it) on tab `tab` (e.g. "tabs-region").
Text insightRefererPart(const Text& kws, std::string_view tab);

// One field of a reply: what to search for and what to cut off a match.
struct FieldSpec {
    Text pattern;  // e.g. click":".*?"
    Text keyText;  // removed once from the front of a match, e.g. click":"
    Text closing;  // then removed once, e.g. a double quote
    bool removeBoldMarks = false;
};

// The usual field: stem":"<value>", the value read up to the next double quote.
FieldSpec quotedField(std::string_view stem);
// The related word: word":"<value>", matched up to the next `",` and stripped of "<b>" and
// "<\/b>" wherever they stand.
FieldSpec relatedWordField();

// The match with the key text removed once, then the closing text removed once (both
// case-sensitive), then the bold marks where the field asks for it.
Text cleanMatch(std::string_view match, const FieldSpec& field);

// How many items a decoded reply holds, counted by a field's key text (ASCII case ignored,
// occurrences not overlapping).
int itemCount(const Text& decodedReply, const FieldSpec& countingField);

// The fields of one decoded reply.
// The reply is read where it stands: it must outlive the object.
class ReplyFields {
  public:
    ReplyFields(const Text& decodedReply, const std::vector<FieldSpec>& fields);
    ReplyFields(Text&&, const std::vector<FieldSpec>&) = delete;

    // The cleaned value of field `field` in item n (from 1); empty when that pattern has
    // fewer matches.
    Text value(std::size_t field, int n) const;

  private:
    std::string_view reply_;
    std::vector<FieldSpec> fields_;
    std::vector<bool> scanned_;                  // per field: read by the scan
    std::vector<std::vector<FieldSpan>> spans_;  // the scanned fields' matches
    std::vector<RegexObject> matches_;           // the other fields' executions
};

// Every item of a decoded reply, read in order: make(fields, j) for j = 1 .. the number of
// items counted by field `countingField`. No item gives an empty list and no pattern runs.
template <class Make>
auto itemsOf(const Text& decodedReply, const std::vector<FieldSpec>& fields,
             std::size_t countingField, Make make)
    -> std::vector<decltype(make(std::declval<const ReplyFields&>(), 1))> {
    std::vector<decltype(make(std::declval<const ReplyFields&>(), 1))> items;
    const int count = itemCount(decodedReply, fields[countingField]);
    if (count <= 0) return items;
    const ReplyFields replyFields(decodedReply, fields);
    items.reserve(static_cast<std::size_t>(count));
    for (int j = 1; j <= count; ++j) items.push_back(make(replyFields, j));
    return items;
}

// Cell forms.
// The number a value text begins with, times 0.01, as number text (523 -> 5.23).
Text hundredthsText(std::string_view value);
// The same followed by "%" (523 -> 5.23%).
Text hundredthsPercentText(std::string_view value);
// The one-decimal form of a number text: ".0001" appended when it holds no ".", then cut one
// character behind its first "." (5 -> 5.0, 12.99 -> 12.9; truncated, never rounded).
Text oneDecimalForm(std::string_view numberText);

}  // namespace korvalo
