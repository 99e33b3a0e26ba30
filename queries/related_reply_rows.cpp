/*
 * Turns a decoded related-keyword reply into list rows, one per related word. Each row has an
 * empty first cell kept for the list number and seven field values; clicks, click rate and
 * conversion rate are turned into hundredths.
 */
#include "queries/related_reply_rows.h"

#include "queries/reply_fields.h"

namespace korvalo {
namespace {

// The indices follow the order of relatedFieldSpecs, so each name reads its own key.
enum Field : std::size_t {
    Word,
    Impression,
    Click,
    ClickRate,
    ConversionRate,
    AveragePrice,
    Competition
};

const std::vector<FieldSpec>& relatedFieldSpecs() {
    static const std::vector<FieldSpec> specs = {
        relatedWordField(),         quotedField("impression"), quotedField("click"),
        quotedField("ctr"),         quotedField("cvr"),        quotedField("avgPrice"),
        quotedField("competition"),
    };
    return specs;
}

}  // namespace

std::vector<std::vector<Text>> relatedRowsOf(const Text& decodedReply) {
    return itemsOf(decodedReply, relatedFieldSpecs(), Word, [](const ReplyFields& fields, int j) {
        // Built in place: a braced list would copy every text once more.
        std::vector<Text> row;
        // There are eight cells: cell 0 stays empty for appendNumbered to fill under the filter
        // lock.
        row.reserve(8);
        row.emplace_back();
        row.push_back(fields.value(Word, j));
        row.push_back(fields.value(Impression, j));
        // hundredthsText turns "1234" into "12.34".
        row.push_back(hundredthsText(fields.value(Click, j)));
        row.push_back(hundredthsText(fields.value(ClickRate, j)));
        row.push_back(hundredthsText(fields.value(ConversionRate, j)));
        row.push_back(fields.value(AveragePrice, j));
        row.push_back(fields.value(Competition, j));
        return row;
    });
}

}  // namespace korvalo
