// Read-only views of cell values as the stand-in's worksheet functions see
// them: one cell (CellView) and a rectangle of cells (Grid), which is either
// an array constant or a range on a sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

enum class Kind : uint8_t { Empty, Num, Text, Bool, Err };

// One cell's value; `text` points into storage owned by the grid or argument.
struct CellView {
    Kind kind = Kind::Empty;
    double num = 0;          // Num
    std::u16string_view text;  // Text
    bool b = false;          // Bool
    int err = 0;             // Err: Excel error code (15 #VALUE!, 42 #N/A, ...)
};

// An owned scalar: what a worksheet function answers.
struct Value {
    Kind kind = Kind::Empty;
    double num = 0;
    std::u16string text;
    bool b = false;
    int err = 0;

    static Value Number(double v) { Value x; x.kind = Kind::Num; x.num = v; return x; }
    static Value Text(std::u16string s) { Value x; x.kind = Kind::Text; x.text = std::move(s); return x; }
    static Value Bool(bool v) { Value x; x.kind = Kind::Bool; x.b = v; return x; }
    static Value Error(int code) { Value x; x.kind = Kind::Err; x.err = code; return x; }
    CellView view() const { CellView c; c.kind = kind; c.num = num; c.text = text; c.b = b; c.err = err; return c; }
};

// A rectangle of cells: an array constant, or a range on a sheet
// (isReference() true), for the functions whose rules tell the two apart.
class Grid {
public:
    virtual ~Grid() = default;
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    virtual CellView at(int row, int col) const = 0;
    virtual bool isReference() const = 0;
    // Rows that can hold a value: every row from here down is empty (a sheet
    // range stops at its sheet's used range), so scans may stop here.
    virtual int usedRows() const { return rows(); }
};

// One argument of a worksheet function call.
struct Arg {
    enum Shape : uint8_t { Scalar, Grid2D, Missing } shape = Missing;
    CellView scalar;             // Scalar
    const Grid* grid = nullptr;  // Grid2D: an array constant or a reference
};

// The year of today's local date, as Excel reads the system clock.
int CurrentLocalYear();

// Settings the stand-in's functions depend on.
struct FunctionContext {
    // The year DATEVALUE and VALUE assume when a text names none (tests pin it).
    int currentYear = CurrentLocalYear();
};

}  // namespace standin
