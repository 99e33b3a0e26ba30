/*
 * Runs the regional query: each keyword of the run gets one area perspective request, and each
 * province in the reply becomes one row of the regional list. With merge mode on, a province
 * already in the list is folded into its first row instead of being appended. RegionalRun keeps
 * running sums per row id, so a merged row shows means over every keyword merged into it. Each
 * keyword is reported to the QueryRun as done or failed, and progress is published after each
 * delay.
 */
#include "queries/regional_query_job.h"

#include <unordered_map>
#include <vector>

#include "lists/check_list_view.h"
#include "queries/failure_reasons.h"
#include "queries/keyword_request.h"
#include "queries/reply_fields.h"
#include "text/numbers.h"
#include "text/url_coding.h"
#include "web/settings.h"

namespace korvalo {
namespace {

using lists::kNoRowId;
using lists::RowId;

// The indices follow the order of provinceFieldSpecs, so fields.value(Province, j) reads the
// "area" key of item j.
enum Field : std::size_t { Province, Impression, Click, ClickRate, ConversionRate, AveragePrice };

const std::vector<FieldSpec>& provinceFieldSpecs() {
    static const std::vector<FieldSpec> specs = {
        quotedField("area"), quotedField("impression"), quotedField("click"),
        quotedField("ctr"),  quotedField("cvr"),        quotedField("avgPrice"),
    };
    return specs;
}

struct ProvinceFigures {
    Text province;
    Text impression;
    Text click;
    // Scaled by 0.01, exact (the cells show them truncated to one decimal).
    double clickRate = 0;
    double conversionRate = 0;
    double averagePrice = 0;
};

std::vector<ProvinceFigures> provincesOf(const Text& decoded) {
    return itemsOf(decoded, provinceFieldSpecs(), Province, [](const ReplyFields& fields, int j) {
        ProvinceFigures p;
        p.province = fields.value(Province, j);
        p.impression = fields.value(Impression, j);
        p.click = fields.value(Click, j);
        // The reply sends these as hundredths: a text "1234" is kept as 12.34.
        p.clickRate = numberOfText(fields.value(ClickRate, j)) * 0.01;
        p.conversionRate = numberOfText(fields.value(ConversionRate, j)) * 0.01;
        p.averagePrice = numberOfText(fields.value(AveragePrice, j)) * 0.01;
        return p;
    });
}

// oneDecimalForm cuts the number text after its first decimal, so 12.34 shows as "12.3%".
Text rateCell(double value) {
    return oneDecimalForm(numberText(value)) + "%";
}

Text priceCell(double value) {
    return oneDecimalForm(numberText(value));
}

// What a merged province row stands for: sums of the counts and of the exact scaled rates
// and prices over every keyword merged into it, so its means are means over all of them.
struct MergedRow {
    double impressions = 0;
    double clicks = 0;
    double clickRates = 0;
    double conversionRates = 0;
    double averagePrices = 0;
    int keywords = 0;
    Text keywordText;
};

class RegionalRun {
  public:
    explicit RegionalRun(lists::CheckListView& list) : list_(list) {}

    // A row is merged into only in merge mode, and only when some row already holds this province;
    // otherwise a new row is appended.
    void place(const ProvinceFigures& p, const Text& keyword, bool mergeMode) {
        const RowId existing = mergeMode ? rowOfProvince(p.province) : kNoRowId;
        if (existing == kNoRowId)
            appendProvince(p, keyword);
        else
            merge(existing, p, keyword);
    }

  private:
    void appendProvince(const ProvinceFigures& p, const Text& keyword) {
        // Numbering goes on from the rows already in the list: with three rows, the new one is
        // "4". The columns are the number, province, impressions, clicks, click rate, conversion
        // rate, average price and keyword.
        const Text number = countText(list_.rowCount() + 1);
        const RowId id =
            list_.appendRow({number, p.province, p.impression, p.click, rateCell(p.clickRate),
                             rateCell(p.conversionRate), priceCell(p.averagePrice), keyword});
        // The exact scaled values are stored here, so a later merge averages the unrounded numbers
        // rather than the truncated cells.
        merged_[id] = {numberOfText(p.impression),
                       numberOfText(p.click),
                       p.clickRate,
                       p.conversionRate,
                       p.averagePrice,
                       1,
                       keyword};
    }

    // The first row from the top whose province equals this one.
    RowId rowOfProvince(const Text& province) {
        RowId found = kNoRowId;
        // The scan runs top to bottom over column 1, and the lambda returns at the first match, so
        // later duplicates are never found.
        list_.readRows([&](const lists::ListStore& store) {
            for (int r = 0; r < store.rowCount(); ++r) {
                if (store.cell(r, 1) == province) {
                    found = store.rowId(r);
                    return;
                }
            }
        });
        return found;
    }

    void merge(RowId id, const ProvinceFigures& p, const Text& keyword) {
        auto it = merged_.find(id);
        // A row missing from merged_ was not written by this RegionalRun; its sums are rebuilt
        // from its cells and counted as one keyword.
        if (it == merged_.end()) it = merged_.emplace(id, fromCells(id)).first;
        MergedRow& m = it->second;
        m.impressions += numberOfText(p.impression);
        m.clicks += numberOfText(p.click);
        // Rates and prices are summed and then divided by the keyword count. For example, 12.34
        // and 4.56 give 16.90 / 2 = 8.45, shown as "8.4%".
        m.clickRates += p.clickRate;
        m.conversionRates += p.conversionRate;
        m.averagePrices += p.averagePrice;
        m.keywords += 1;
        // Keywords are joined with "---", so "a" merged with "b" reads "a---b".
        m.keywordText += "---" + keyword;
        // Number and check state stay as they are.
        list_.setCellsById(
            id, 2,
            {numberText(m.impressions), numberText(m.clicks), rateCell(m.clickRates / m.keywords),
             rateCell(m.conversionRates / m.keywords), priceCell(m.averagePrices / m.keywords),
             m.keywordText});
    }

    // A row this run did not write: its cells are all there is to go on.
    MergedRow fromCells(RowId id) {
        // The "%" is stripped so rate cells parse as numbers; these are the truncated shown
        // values, so later means carry that truncation.
        const auto number = [&](int column) {
            return numberOfText(replace(list_.cellTextById(id, column), "%", ""));
        };
        return {
            number(2), number(3), number(4), number(5), number(6), 1, list_.cellTextById(id, 7)};
    }

    lists::CheckListView& list_;
    std::unordered_map<RowId, MergedRow> merged_;
};

}  // namespace

void clearRegionalList(JobContext& job) {
    if (job.list()) job.list()->deleteAllRows();
}

void runRegionalQueryJob(JobContext& job, QueryRun& run, PauseGate& gate) {
    lists::CheckListView* list = job.list();
    // Without a list the run returns before any request and writes no end text.
    if (!list) return;
    const RunPlan& plan = run.plan();
    RequestPacing pacing(plan.delayMs);
    const AskContext ask{job, pacing, &gate};

    RegionalRun regional(*list);
    for (std::size_t k = 0; k < run.size(); ++k) {
        if (job.cancelled()) break;
        const Text& keyword = run.task(k).keyword;
        job.setStatus(jobtext::regionalProgress(keyword));
        // The keyword is encoded once for the query string and once more for the referer, whose
        // value is itself nested inside an encoded parameter.
        const Text once = urlEncode(keyword, false, true);
        const Text twice = urlEncode(once, false, true);
        const Text url = platformUrl() + "/report/getAreaPerspective.htm?bidwordstr=" + once +
                         "&startDate=" + plan.dates.start + "&endDate=" + plan.dates.end;
        const AskResult reply =
            askPlatform(ask, keyword, url, insightRefererPart(twice, "tabs-region"),
                        provinceFieldSpecs()[Province].keyText, true);
        // An end leaves this keyword and all later ones without an outcome, so QueryRun's
        // unfinished plan still holds them.
        if (reply.kind == AskResult::End) break;
        if (reply.kind == AskResult::Failed) {
            // The retry takes the keyword up again from its unchanged task.
            run.failed(k, run.task(k));
        } else {
            const std::vector<ProvinceFigures> provinces = provincesOf(reply.decoded);
            for (const ProvinceFigures& p : provinces) {
                // A cancel in the middle of a reply returns at once: the keyword is not marked
                // done, and no end text is written.
                if (job.cancelled()) return;
                // The check box is read anew for every province.
                regional.place(p, keyword, job.readInputs().mergeMode);
            }
            run.done(k);
        }
        // The delay is waited after every keyword, the last one included. If the wait is cut
        // short, the loop ends before that keyword's progress is published.
        if (!job.waitDelay(pacing.nextDelayMs())) break;
        run.publishProgress(pacing.baseMs());
    }
    // This is the end text with the number of failed keywords.
    job.setFinishedText(jobtext::finishedWithFailures(run.failedCount()));
}

}  // namespace korvalo
