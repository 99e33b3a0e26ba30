/*
 * Turns a decoded related keyword reply into list rows: seven field patterns are matched over the
 * whole reply, and item j takes the j-th match of each.
 */
#include "adplatform/related_reply_rows.h"

#include "adplatform/reply_fields.h"

namespace korvalo {
namespace {

// Indexes into relatedFieldSpecs, so this order must match that vector's order.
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
    // Items are counted by the word field. The first cell stays empty, and click, click rate and
    // conversion rate are scaled by 0.01 while the other values pass through cleaned.
    return itemsOf(decodedReply, relatedFieldSpecs(), Word, [](const ReplyFields& fields, int j) {
        return std::vector<Text>{Text(),
                                 fields.value(Word, j),
                                 fields.value(Impression, j),
                                 hundredthsText(fields.value(Click, j)),
                                 hundredthsText(fields.value(ClickRate, j)),
                                 hundredthsText(fields.value(ConversionRate, j)),
                                 fields.value(AveragePrice, j),
                                 fields.value(Competition, j)};
    });
}

}  // namespace korvalo
