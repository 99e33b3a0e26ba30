// "地域图" with the regional list full: reading the list, ranking, drawing the tile map and the
// chart, as one redraw after the list changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "lists/result_list_widgets.h"
#include "pictures/regional_picture_window.h"
#include "pictures/regional_tile_map.h"
#include "text/code_page.h"

using namespace korvalo;

namespace {

constexpr const char* kProvinces[] = {"北京",   "天津", "河北", "山西", "内蒙古", "辽宁", "吉林",
                                      "黑龙江", "上海", "江苏", "浙江", "安徽",   "福建", "江西",
                                      "山东",   "河南", "湖北", "湖南", "广东",   "广西", "海南",
                                      "重庆",   "四川", "贵州", "云南", "西藏",   "陕西", "甘肃",
                                      "青海",   "宁夏", "新疆", "台湾", "香港",   "澳门"};

// `keywords` keywords of 34 provinces each, merge mode off.
lists::CheckListView* regionalList(int keywords) {
    auto* list = lists::createResultList(lists::ResultListKind::Regional);
    std::vector<std::vector<Text>> rows;
    for (int k = 0; k < keywords; ++k)
        for (int p = 0; p < 34; ++p)
            rows.push_back({std::to_string(rows.size() + 1), utf8ToGbk(kProvinces[p]),
                            std::to_string((k * 7919 + p * 104729) % 100000), "12",
                            std::to_string(p % 10) + ".5%", "1.2%", "3.4",
                            "kw" + std::to_string(k)});
    list->appendRows(rows);
    return list;
}

void BM_RegionalPictureRedraw(benchmark::State& state) {
    lists::CheckListView* list = regionalList(static_cast<int>(state.range(0)));
    RegionalPictureWindow window(list);
    window.resize(1040, 640);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.refresh();
        QImage image = window.pictureImage();  // paints the map and the chart
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rows"] = list->rowCount();
    delete list;
}
BENCHMARK(BM_RegionalPictureRedraw)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
