// Excel values as a host builds and reads them: `Oper` owns one XLOPER12
// (with its texts, cells and areas) to pass to an add-in, and `Reading`
// turns an XLOPER12 an add-in returned into plain values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "standin/grid.h"
#include "toolkit/xlcall.h"

namespace standin {

struct Area {
    int firstRow, lastRow, firstCol, lastCol;  // 0-based, inclusive
};

class Oper {
public:
    Oper() { op_.xltype = xltypeMissing; }
    Oper(const Oper& other);
    Oper& operator=(const Oper& other);
    Oper(Oper&&) noexcept;
    Oper& operator=(Oper&&) noexcept;
    ~Oper() = default;

    static Oper Num(double v);
    static Oper Str(std::u16string_view text);
    static Oper Str(std::wstring_view text);
    static Oper Bool(bool v);
    static Oper Err(int code);
    static Oper Missing();
    static Oper Nil();
    static Oper FromValue(const Value& v);
    // A rows x cols array; `cells` row-major.
    static Oper Array(int rows, int cols, const std::vector<Value>& cells);
    // A reference to one or more areas of a sheet.
    static Oper Ref(IDSHEET sheet, const std::vector<Area>& areas);
    // A reference to one area of the calling sheet in the short form Excel
    // passes such a reference in (it names no sheet).
    static Oper SRef(const Area& area);

    LPXLOPER12 get() { return &op_; }
    const XLOPER12& raw() const { return op_; }

private:
    void Rebuild(const XLOPER12& src);
    XLOPER12 op_{};
    std::vector<std::u16string> texts_;  // storage for the texts (length-prefixed)
    std::vector<XLOPER12> cells_;
    std::vector<char> mref_;
};

// Plain values of an XLOPER12: a scalar is 1 x 1, an array its cells.
struct Reading {
    int rows = 0, cols = 0;
    std::vector<Value> cells;  // row-major
    bool isRef = false;        // a reference (cells then empty)
    const Value& at(int r, int c) const { return cells[static_cast<size_t>(r) * cols + c]; }
};
Reading Read(const XLOPER12& v);
Reading Read(const Grid& g);

// The cells of a Reading as a grid (an array constant).
class ReadingGrid final : public Grid {
public:
    explicit ReadingGrid(const Reading& r) : r_(r) {}
    int rows() const override { return r_.rows; }
    int cols() const override { return r_.cols; }
    CellView at(int row, int col) const override { return r_.at(row, col).view(); }
    bool isReference() const override { return false; }

private:
    const Reading& r_;
};

// A value as Excel writes it in a cell: numbers in General format, TRUE,
// #N/A, texts as they are.
std::u16string DisplayText(const Value& v);
std::u16string DisplayText(const CellView& v);
const char16_t* ErrorText(int code);
// Excel's error values: a CSV field or a formula literal written as one of
// their texts is that error.
inline constexpr int kErrorCodes[] = {xlerrNull, xlerrDiv0, xlerrValue, xlerrRef,
                                      xlerrName, xlerrNum,  xlerrNA,    xlerrGettingData};
// The error code of "#N/A", "#VALUE!", ...; -1 when the text is none.
int ErrorCodeOf(std::u16string_view text);

// UTF-16 <-> UTF-8 helpers for hosts.
std::string Utf8(std::u16string_view s);
std::u16string Utf16(std::string_view s);

}  // namespace standin
