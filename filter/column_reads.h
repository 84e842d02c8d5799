// How the criteria engine reads the cells of a column: one coercion spanning
// every selected row, or one coercion per interval of rows. Every callback
// into Excel has a fixed cost on top of the cells it reads, so the choice is
// a cost rule (ReadSpanAtOnce), the one place that decides it for the
// criteria passes and the result builders alike. The latest block read is
// kept for the next criterion on the same column, and the blocks of the
// result's columns for the result, so that a column is read once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filter/criteria.h"
#include "filter/row_intervals.h"

// What one callback into Excel costs, counted in cells read: a read per
// interval pays it once per interval, a read of the span once.
inline constexpr int64_t kCallbackCostInCells = 256;

// Whether reading `columns` columns over the whole span of `rows` in one
// coercion costs less than one coercion per interval: many intervals, or
// intervals that fill much of their span. Few short intervals in a tall
// range are read one by one.
bool ReadSpanAtOnce(const RowIntervalList& rows, int columns = 1);

// The coerced cells of rows of one column of a sheet.
struct ColumnBlock {
    xll::CXlOper values;
    ValueArrayView view;
    IDSHEET sheet = 0;
    int64_t column = 0;              // sheet column
    int64_t firstRow = 0, lastRow = 0;  // sheet rows held

    // The cell of row `row` of a column reference whose first sheet row is
    // `top`.
    const XLOPER12& Cell(int64_t top, int64_t row) const {
        return view.Cell(static_cast<int>(top + row - firstRow), 0);
    }
};

// The column blocks one query call has read and keeps: the blocks of columns
// named in `Share` for the whole call; of any other column only the latest
// block, until the next read (so a pointer to it is valid until then).
class ColumnBlocks {
public:
    // Marks the column of a one-column reference as needed for the rest of
    // this call (the result reads it).
    void Share(const xll::CXlOper& column);

    // The block holding rows first..last of a one-column reference (rows
    // counted from the reference's top), or null.
    const ColumnBlock* Find(const xll::CXlOper& column, int first, int last) const;

    // Reads rows first..last of a one-column reference in one coercion and
    // keeps the block (reusing a held one that covers them). Null when Excel
    // cannot read them.
    const ColumnBlock* Read(const xll::CXlOper& column, int first, int last);

private:
    struct Key {
        IDSHEET sheet;
        int64_t column;
        bool operator==(const Key&) const = default;
    };
    static Key KeyOf(const xll::CXlOper& column);
    bool Shared(const Key& key) const;

    std::vector<Key> shared_;
    std::vector<std::unique_ptr<ColumnBlock>> kept_;
    std::unique_ptr<ColumnBlock> last_;  // the latest block of an unshared column
};
