// The workbook the writer's tests write and what its sheet must hold: shared by the Linux test,
// the Windows run under Wine and the Linux read-back of the workbook written there.
#pragma once

#include <string_view>

#include "lists/list_store.h"
#include "text/code_page.h"

namespace korvalo::lists::testing {

// Texts that XML or Excel would read differently unless written with care, and a number.
inline ListStore workbookSample() {
    ListStore store({{"k", 70}, {"v", 0}});
    store.appendRow({"a&b<c>d", "\x01x"});
    store.appendRow({"_x0041_", " lead"});
    store.appendRow({utf8ToGbk("连衣裙"), "12"});
    return store;
}

struct SheetFragment {
    std::string_view xml;
    bool present;
};

inline constexpr SheetFragment kWorkbookSampleSheet[] = {
    {"<t>a&amp;b&lt;c&gt;d</t>", true},
    // A control character XML cannot hold, and a text that looks like Excel's escape of one.
    {"<t>_x0001_x</t>", true},
    {"<t>_x005F_x0041_</t>", true},
    {"<t xml:space=\"preserve\"> lead</t>", true},
    {"<t>连衣裙</t>", true},
    {"<c r=\"B4\"><v>12</v></c>", true},
    // Only the column with a width gets one (70 pixels = 10 characters, plus Excel's padding).
    {"<col min=\"1\" max=\"1\" width=\"10.7109375\" customWidth=\"1\"/>", true},
    {"<col min=\"2\"", false},
};

struct NumberCellCase {
    const char* text;
    bool number;
};

inline constexpr NumberCellCase kNumberCellCases[] = {
    {"12", true},     {"-3.5", true}, {"0.25", true},   {"1e-05", true},   {"1e+20", true},
    {"-0", true},     {"007", false}, {"2.35%", false}, {" 12", false},    {"12 ", false},
    {"+1", false},    {"1.", false},  {".5", false},    {"0.10", false},   {"1E+20", false},
    {"inf", false},   {"nan", false}, {"0x1A", false},  {"", false},       {"-", false},
    {"1e400", false}, {"12a", false}, {"1,000", false}, {"1e+020", false},
};

}  // namespace korvalo::lists::testing
