// Shared by the sort and distinct-list benchmarks: value arrays built as
// Excel passes an argument (one block of cells, the texts length-prefixed in
// one pool) and written out as CSV so that the same data can be loaded into
// another spreadsheet; a stand-in with a calling cell; a per-row counter.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "standin/excel.h"
#include "toolkit/xlcall.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

namespace bench {

// A value array of numbers and texts held as Excel holds an argument: one
// block of cells, the texts length-prefixed in one pool.
struct Table {
    Table() = default;
    int rows = 0, cols = 0;
    std::vector<XLOPER12> cells;
    std::vector<XCHAR> pool;
    XLOPER12 array{};

    // Cells given as numbers (text empty) or texts, row-major.
    Table(int r, int c, const std::vector<double>& nums, const std::vector<std::string>& texts) : rows(r), cols(c) {
        size_t chars = 0;
        for (const std::string& t : texts) chars += t.size() + 1;
        pool.reserve(chars);
        cells.resize(static_cast<size_t>(r) * c);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (texts[i].empty()) {
                cells[i].xltype = xltypeNum;
                cells[i].val.num = nums[i];
                continue;
            }
            cells[i].xltype = xltypeStr;
            cells[i].val.str = pool.data() + pool.size();
            pool.push_back(static_cast<XCHAR>(texts[i].size()));
            for (char ch : texts[i]) pool.push_back(static_cast<XCHAR>(ch));
        }
        array.xltype = xltypeMulti;
        array.val.array.lparray = cells.data();
        array.val.array.rows = r;
        array.val.array.columns = c;
    }

    void WriteCsv(const std::string& path) const {
        std::ofstream out(path);
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                const XLOPER12& x = cells[static_cast<size_t>(i) * cols + j];
                if (j) out << ',';
                if (x.xltype == xltypeNum) {
                    out << x.val.num;
                } else {
                    for (int k = 1; k <= x.val.str[0]; ++k) out << static_cast<char>(x.val.str[k]);
                }
            }
            out << '\n';
        }
    }
};

// Makes this file's stand-in answer the callbacks, called from one cell.
inline void ConnectHost() {
    struct Host {
        standin::Excel excel;
        standin::Sheet* calc;
        Host() {
            SetExcel12EntryPt(&standin::Excel::Callback);
            calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        }
    };
    static Host host;
    host.excel.MakeCurrent();
    standin::Excel::SetCaller(*host.calc, 0, 0, 0, 0);
}

// Nanoseconds per row of `rows` rows per iteration.
inline void PerRow(benchmark::State& state, int rows) {
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace bench
