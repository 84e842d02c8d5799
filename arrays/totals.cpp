// SUMCOLS, SUMROWS, AVERAGECOLS, AVERAGEROWS, COUNTCOLS, COUNTROWS: one sum,
// mean or count per column or row; TOTALS, AGGREGATES and HTOTALS: one of
// thirteen of Excel's aggregates per column (row), alone or appended to the
// table. Excluded columns (rows) show an empty text.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "addin/allowed_values.h"
#include "addin/orvandel.h"
#include "addin/selectors.h"
#include "toolkit/host.h"

namespace {

// ------------------------------------------------------------------ records

constexpr unsigned kTotalTypesFlags = 1509949472u;  // the vector reader's blank rules

constexpr const wchar_t* kTotalTypesHelp =
    L"Optional: Default 9=SUM. 1=AVERAGE,2=COUNT,3=COUNTA,4=MAX,5=MIN,6=PRODUCT,7=STDEV,8=STDEVP,9=SUM,10=VAR,"
    L"11=VARP,12=MEDIAN,13=MODE";

constexpr xll::ArgSpec kSumColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose columns are to be summed"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being summed"}};
constexpr xll::ArgSpec kSumRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be summed"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be summed."}};
constexpr xll::ArgSpec kAverageColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose columns are to be averaged"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being averaged"}};
constexpr xll::ArgSpec kAverageRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be averaged"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be averaged."}};
constexpr xll::ArgSpec kCountColsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose column values are to be counted"},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", L"Optional: a list of the columns to exclude from being counted"},
    {L"All", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"true",
     L"Optional. Default True. True counts cells containing any kind of information but not empty cells. False only "
     L"counts numbers."}};
constexpr xll::ArgSpec kCountRowsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill Reference whose row values are to be counted"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows that are not to be counted."},
    {L"All", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"true",
     L"Optional. Default True. True counts cells containing any kind of informat but not empty cells. False only "
     L"counts numbers."}};

constexpr unsigned kFixedFlags = xll::kBlankZero | xll::kBlankMissing | xll::kBlankAnyText | xll::kBlankEmptyText;
constexpr const wchar_t* kTotalsRangeHelp = L"Array, Table, Range or Spill reference whose columns are to be totalled";
constexpr const wchar_t* kExcludeColsHelp = L"Optional: a list of the columns to exclude from the totals";
constexpr xll::ArgSpec kTotalsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", kTotalsRangeHelp},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", kExcludeColsHelp},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single fixed-position row of "
     L"totals"}};
constexpr xll::ArgSpec kAggregatesArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", kTotalsRangeHelp},
    {L"Exclude_Cols", "U", xll::ArgKind::Reference, 0, L"", kExcludeColsHelp},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single fixed position row of "
     L"totals"}};
constexpr xll::ArgSpec kHTotalsArgs[] = {
    {L"Range_Array", "U", xll::ArgKind::Reference, 0, L"", L"Array, Table, Range or Spill reference whose rows are to be totalled"},
    {L"Exclude_Rows", "U", xll::ArgKind::Reference, 0, L"", L"Optional: A list of the rows to exclude from the totals."},
    {L"TotalTypes", "Q", xll::ArgKind::Int, kTotalTypesFlags, L"9", kTotalTypesHelp, xll::ArgDims::Vector,
     &kHTotalsTotalTypesPickList},
    {L"Fixed", "Q", xll::ArgKind::Boolean, kFixedFlags, L"false",
     L"Optional: Default=False. Fixed or Floating output. If True the output will be a single column of totals"}};

constexpr const wchar_t* kTotalsHelp =
    L"Totals each column of the Table/Range to produce a fixed or floating (appended to the Table/range) horizontal "
    L"array of totals of the columns";

constexpr xll::FunctionSpec kSumCols{
    L"SUMCOLS", "SUMCOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Sums each column of the Table/Range to produce a horizontal array of sums of the columns.", kSumColsArgs};
constexpr xll::FunctionSpec kSumRows{
    L"SUMROWS", "SUMROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Sums each row of the Table/Range to produce a vertical array of sums of the rows", kSumRowsArgs};
constexpr xll::FunctionSpec kAverageCols{
    L"AVERAGECOLS", "AVERAGECOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Averages each column of the Table/Range to produce a horizontal array of averages of the columns. Only numbers "
    L"are averaged: logical, text, and empty cells are excluded.",
    kAverageColsArgs};
constexpr xll::FunctionSpec kAverageRows{
    L"AVERAGEROWS", "AVERAGEROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Averages each row of the Table/Range to produce a vertical column array of averages of the numbers in each "
    L"row. Logical values, text and empty cells are ignored.",
    kAverageRowsArgs};
constexpr xll::FunctionSpec kCountCols{
    L"COUNTCOLS", "COUNTCOLS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Counts values in each column of the Table/Range to produce a horizontal array of counts for  the "
    L"columns.Either numbers, logical, text, or just numbers can be counted.",
    kCountColsArgs};
constexpr xll::FunctionSpec kCountRows{
    L"COUNTROWS", "COUNTROWS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Counts values in each row of the Table/Range to produce a vertical array of counts for  the columns.Either "
    L"numbers, logical, text, or just numbers can be counted.",
    kCountRowsArgs};
constexpr xll::FunctionSpec kTotals{L"TOTALS", "TOTALS_12", nullptr, nullptr, 1, L"3", 240, xll::kThreadSafe,
                                    kTotalsHelp, kTotalsArgs, L"TOTALS"};
constexpr xll::FunctionSpec kAggregates{L"AGGREGATES", "AGGREGATES_12", nullptr, nullptr, 1, L"3", 240,
                                        xll::kThreadSafe, kTotalsHelp, kAggregatesArgs, L"AGGREGATES"};
constexpr xll::FunctionSpec kHTotals{
    L"HTOTALS", "HTOTALS_12", nullptr, nullptr, 1, L"3", 0, xll::kThreadSafe,
    L"Totals each row of the Table/Range to produce a floating verticall array of totals of the rows, appended to "
    L"the Table/range.",
    kHTotalsArgs};

// ------------------------------------------------------------------ shared steps

// Excel's function for each total type, by code 1 to 13.
constexpr int kExcelFunctionOfTotalType[14] = {
    -1,  // no code 0
    xlfAverage, xlfCount, xlfCounta, xlfMax,    xlfMin,  xlfProduct, xlfStdev,
    xlfStdevp,  xlfSum,   xlfVar,    xlfVarp,   xlfMedian, xlfModeSngl};

// The rows and columns of the table; 0 x 0 when none.
void TableSize(const CXlOper& range, int& rows, int& cols) { GetArgumentSize(range, rows, cols, false); }

// Marks the excluded columns (rows) of the table. False, with `message` the
// text to answer, when the selector is invalid.
bool ResolveExclusions(bool rows, const CXlOper& range, const CXlOper& exclude, const wchar_t* prefix, int extent,
                       std::vector<char>& excluded, std::wstring& message) {
    excluded.assign(extent, 0);
    if (exclude.IsMissing() || !exclude.IsInitialized()) return true;
    int count = -1;
    bool consecutive = true;
    std::vector<int> indexes;
    message = prefix;
    if (!ResolveRowColSelector(rows, range, exclude, count, message, indexes, consecutive)) return false;
    for (int i : indexes) excluded[i] = 1;  // the selector gives only indexes inside the table
    return true;
}

// The cells of a value in row-major order: an array's own cells, a single
// value as one cell.
const XLOPER12* CellsOf(const CXlOper& values) {
    return values.IsMulti() ? values.Raw().val.array.lparray : &values.Raw();
}

std::atomic<int> gBlockCells{1 << 18};
constexpr int64_t kMaxTableCells = int64_t{1} << 24;

// The table's values, read a block of rows at a time. An array or a single
// value is one block, viewed in place. A reference of one area is read in
// blocks, one coercion each, a block freed before the next is read, so that
// the extra memory is a block, not the table; a reference of several areas is
// coerced whole, as Excel reads only one area.
class Table {
public:
    Table(const CXlOper& range, int rows, int cols) : range_(range), rows_(rows), cols_(cols) {}

    // One single value (a one-cell reference or any value but an array): its
    // error is data, not the end of a column's walk.
    bool Single() const { return !range_.IsMulti() && int64_t{rows_} * cols_ == 1; }

    // Rows a block of `width` columns holds.
    int BlockRows(int width) const { return InBlocks() ? std::max(1, BlockCells() / width) : rows_; }
    // Columns a block of all the rows holds.
    int StripCols() const { return InBlocks() ? std::clamp(BlockCells() / rows_, 1, cols_) : cols_; }

    // Columns left.. of `width` for rows top.. of `count`, `blockRows` at a
    // time: visit(cells, stride, top, count) with `cells` at the block's
    // first cell and `stride` cells from a row to the next, top to bottom.
    // False when Excel cannot read a block.
    template <class Visit>
    bool Read(int left, int width, int blockRows, Visit&& visit) const {
        if (!range_.IsRef()) {
            visit(CellsOf(range_) + left, static_cast<size_t>(cols_), 0, rows_);
            return true;
        }
        for (int top = 0; top < rows_; top += blockRows) {
            const int count = std::min(blockRows, rows_ - top);
            CXlOper values;
            try {
                values = count == rows_ && width == cols_ ? range_.Coerce() : Part(top, left, count, width).Coerce();
            } catch (const xll::CXlRuntimeException&) {
                return false;
            }
            visit(CellsOf(values), static_cast<size_t>(width), top, count);
        }
        return true;
    }

private:
    // A table of more cells than Excel can hold as values (a whole sheet is
    // 17 billion) is left to one coercion of the whole, which fails as it
    // always has, rather than read block after block for hours.
    bool InBlocks() const {
        return range_.IsRef() && range_.AreaCount() == 1 && int64_t{rows_} * cols_ <= kMaxTableCells;
    }
    static int BlockCells() { return gBlockCells.load(std::memory_order_relaxed); }

    // The rows x cols part of the reference's area at (top, left).
    CXlOper Part(int top, int left, int rows, int cols) const {
        XLREF12 area = range_.FirstArea();
        area.rwFirst += top;
        area.rwLast = area.rwFirst + rows - 1;
        area.colFirst += left;
        area.colLast = area.colFirst + cols - 1;
        return range_.SameSheetRef(area);
    }

    const CXlOper& range_;
    const int rows_, cols_;
};

// ------------------------------------------------------------------ sums, means and counts

enum class Reduce { Sum, Average, Count };

struct Tally {
    double sum = 0;
    double count = 0;
    int error = -1;  // the first error met, or -1
};

CXlOper* SimpleTotals(CXlOper& result, Reduce reduce, bool byRow, const wchar_t* prefix, const CXlOper& range,
                      const CXlOper& exclude, bool countAll) {
    result.SetErr(xlerrValue);
    if (range.IsMissing() || !range.IsInitialized()) return nullptr;
    int rows = 0, cols = 0;
    TableSize(range, rows, cols);
    if (rows <= 0 || cols <= 0) return xll::XlResultError(xlerrNA);
    const int outputs = byRow ? rows : cols;

    std::vector<char> excluded;
    std::wstring message;
    if (!ResolveExclusions(byRow, range, exclude, prefix, outputs, excluded, message))
        return xll::XlResultText(L"{0}", {message});

    SizeResultArrayWithFill(result, byRow ? rows : 1, byRow ? 1 : cols, CXlOper::Error(xlerrNA));

    // Each block in storage order; each column (row) keeps its own tally,
    // and its first error (in row order) stops its tally.
    std::vector<Tally> tallies(outputs);
    const Table table(range, rows, cols);
    const bool read = table.Read(0, cols, table.BlockRows(cols), [&](const XLOPER12* cells, size_t stride, int top,
                                                                    int count) {
        for (int r = top; r < top + count; ++r, cells += stride) {
            const XLOPER12* cell = cells;
            for (int c = 0; c < cols; ++c, ++cell) {
                const int o = byRow ? r : c;
                Tally& t = tallies[o];
                if (t.error >= 0 || excluded[o]) continue;
                switch (cell->xltype & xltypeMask) {
                    case xltypeNum: t.sum += cell->val.num, ++t.count; break;
                    case xltypeInt: t.sum += cell->val.w, ++t.count; break;
                    case xltypeErr: t.error = cell->val.err; break;
                    case xltypeStr:
                    case xltypeBool:
                        if (countAll) ++t.count;
                        break;
                    default: break;
                }
            }
        }
    });
    if (!read) return nullptr;

    for (int o = 0; o < outputs; ++o) {
        xll::CXlCell out = result.Cell(byRow ? o : 0, byRow ? 0 : o);
        const Tally& t = tallies[o];
        if (excluded[o]) out.SetText(std::wstring_view());
        else if (t.error >= 0) out.SetErr(t.error);
        else if (reduce == Reduce::Sum) out.SetNum(t.sum);
        else if (reduce == Reduce::Count) out.SetNum(t.count);
        else if (t.count == 0) out.SetErr(xlerrDiv0);
        else out.SetNum(t.sum / t.count);
    }
    CollapseSingleCell(result);
    return nullptr;
}

bool ReadAll(const CXlOper& all) {
    static constexpr xll::CScalarConvertParams<bool> kAll{L"All", xll::kBlankMissing, true};
    return xll::XlReadScalarBool(all, kAll);
}

// ------------------------------------------------------------------ Excel's aggregates

// Reads TotalTypes (blank elements 9) and checks each code; no codes: SUM.
std::vector<int32_t> ReadTotalTypes(const CXlOper& totalTypes, const CAllowedValueList& allowed) {
    static constexpr xll::CScalarConvertParams<int32_t> kTotalTypes{
        L"TotalTypes", xll::kBlankMissing | xll::kBlankEmptyText | xll::kBlankZero, 9};
    std::vector<int32_t> codes = xll::XlReadVectorLong(totalTypes, kTotalTypes);
    for (size_t k = 0; k < codes.size(); ++k)
        allowed.Check(codes[k], FormatArgumentLabel(L"TotalTypes", static_cast<int>(k), -1));
    if (codes.empty()) codes.push_back(9);
    return codes;
}

bool ReadFixed(const CXlOper& fixed) {
    static constexpr xll::CScalarConvertParams<bool> kFixed{L"Fixed", kFixedFlags, false};
    return xll::XlReadScalarBool(fixed, kFixed);
}


// The totals of TOTALS and AGGREGATES (one per column) and HTOTALS (one per
// row), each handed to Excel's function of its code, from cells in memory.
class ExcelTotals {
public:
    ExcelTotals(CXlOper& result, bool byRow, bool fixed, bool single, int rows, int cols,
                const std::vector<int32_t>& codes, const std::vector<char>& excluded)
        : result_(result), byRow_(byRow), fixed_(fixed), single_(single), rows_(rows), cols_(cols), codes_(codes),
          excluded_(excluded) {}

    // The totals of rows top.. of `count` (HTOTALS), each row's cells
    // handed to Excel where they lie.
    void Rows(const XLOPER12* cells, size_t stride, int top, int count) {
        for (int r = top; r < top + count; ++r, cells += stride) {
            if (Skip(r, FirstError(cells, 1, cols_))) continue;
            Call(r, cells, 1, cols_);
        }
    }

    // The totals of columns left.. of `width` (TOTALS) over all the rows: the
    // columns' cells gathered into their buffers in one pass in the cells'
    // order (a group of columns at a time when their buffers would be very
    // large), then each buffer handed to Excel.
    void Columns(const XLOPER12* cells, size_t stride, int left, int width) {
        if (width == 1 && stride == 1 && rows_ > 1) {  // one column whose cells lie together is an array already
            if (!Skip(left, FirstError(cells, 1, rows_))) Call(left, cells, rows_, 1);
            return;
        }
        for (int first = left; first < left + width; first += group_) {
            StartGather(first, std::min(group_, left + width - first));
            GatherRows(cells + (first - left), stride, 0, rows_);
            FinishGather();
        }
    }

    // The same in steps, for the first group of columns from 0: the columns'
    // buffers made ready, their cells gathered a few rows at a time, then
    // handed to Excel. Answers how many columns the group holds.
    int StartGather(int first, int n) {
        first_ = first;
        n_ = std::min(n, group_);
        const size_t need = static_cast<size_t>(n_) * rows_;
        if (capacity_ < need) buffers_.reset(new XLOPER12[capacity_ = need]);
        errors_.assign(n_, -1);
        return n_;
    }
    // Rows top.. of `count` of the group's columns, `cells` at row top's
    // first of them: every cell is copied (what follows a column's first
    // error is never handed to Excel), and each column's first error kept.
    void GatherRows(const XLOPER12* cells, size_t stride, int top, int count) {
        XLOPER12* const buffers = buffers_.get();
        for (int r = top; r < top + count; ++r, cells += stride) {
            __builtin_prefetch(cells + 16 * stride);  // a wide table's rows are too far apart for the hardware to guess
            XLOPER12* to = buffers + r;
            for (int j = 0; j < n_; ++j, to += rows_) {
                *to = cells[j];
                to->xltype &= xltypeMask;
                if (to->xltype == xltypeErr && errors_[j] < 0 && !single_) errors_[j] = to->val.err;
            }
        }
    }
    void FinishGather() {
        for (int j = 0; j < n_; ++j)
            if (!Skip(first_ + j, errors_[j])) Call(first_ + j, buffers_.get() + static_cast<size_t>(j) * rows_, rows_, 1);
    }

private:
    // The first error among `count` cells `step` apart, or -1.
    int FirstError(const XLOPER12* cells, size_t step, int count) const {
        if (single_) return -1;
        for (int k = 0; k < count; ++k, cells += step)
            if ((cells->xltype & xltypeMask) == xltypeErr) return cells->val.err;
        return -1;
    }

    // The totals cell of column (row) `o`: excluded, an empty text; after an
    // error, that error floating and #N/A fixed. True when that settles it.
    bool Skip(int o, int error) {
        xll::CXlCell total = Total(o);
        if (excluded_[o]) {
            total.SetText(std::wstring_view());
            return true;
        }
        if (error < 0) return false;
        if (!fixed_) total.SetErr(error);
        return true;
    }

    // Excel's answer for the rows x cols cells at `cells` as one array.
    void Call(int o, const XLOPER12* cells, int rows, int cols) {
        const int code = codes_.size() == 1 ? codes_[0] : (static_cast<size_t>(o) < codes_.size() ? codes_[o] : 9);
        XLOPER12 arg{};
        arg.xltype = xltypeMulti;
        arg.val.array.lparray = const_cast<XLOPER12*>(cells);
        arg.val.array.rows = rows;
        arg.val.array.columns = cols;
        const CXlOper argument = CXlOper::FromArg12(&arg);
        CXlOper answer;
        xll::CXlCell total = Total(o);
        if (xll::XlCallExcel(answer, kExcelFunctionOfTotalType[code], {&argument}) == xlretSuccess)
            total.AssignCell(answer);
        else
            total.SetErr(xlerrValue);
    }

    // Totals at row `rows` (column `cols`) floating, row (column) 0 fixed.
    xll::CXlCell Total(int o) {
        return byRow_ ? result_.Cell(o, fixed_ ? 0 : cols_) : result_.Cell(fixed_ ? 0 : rows_, o);
    }

    CXlOper& result_;
    const bool byRow_, fixed_, single_;
    const int rows_, cols_;
    const std::vector<int32_t>& codes_;
    const std::vector<char>& excluded_;
    // Columns gathered at a time. Their buffers hold at most 16 blocks of
    // cells (about 100 MB): a larger table is gathered a group of columns at
    // a time, the buffers reused, as fresh memory costs more than a pass.
    const int group_ = static_cast<int>(
        std::clamp<int64_t>(int64_t{16} * gBlockCells.load(std::memory_order_relaxed) / rows_, 1, cols_));
    int first_ = 0, n_ = 0;                // the group being gathered
    std::unique_ptr<XLOPER12[]> buffers_;  // its columns, one after another (every cell written before it is read)
    size_t capacity_ = 0;                  // cells the buffers hold
    std::vector<int> errors_;              // each of its columns' first error, or -1
};

// TOTALS and AGGREGATES (byRow false: one total per column, below the table)
// and HTOTALS (byRow true: one per row, right of the table).
CXlOper* Totals(CXlOper& result, bool byRow, const wchar_t* prefix, const CAllowedValueList& allowed,
                const CXlOper& range, const CXlOper& exclude, const CXlOper& totalTypes, const CXlOper& fixedArg) {
    const std::vector<int32_t> codes = ReadTotalTypes(totalTypes, allowed);
    const bool fixed = ReadFixed(fixedArg);

    result.SetErr(xlerrValue);
    if (range.IsMissing() || !range.IsInitialized()) return nullptr;
    int rows = 0, cols = 0;
    TableSize(range, rows, cols);
    if (rows <= 0 || cols <= 0) return xll::XlResultError(xlerrNA);
    const int outputs = byRow ? rows : cols;

    std::vector<char> excluded;
    std::wstring message;
    if (!ResolveExclusions(byRow, range, exclude, prefix, outputs, excluded, message))
        return xll::XlResultText(L"{0}", {message});

    const Table table(range, rows, cols);
    ExcelTotals totals(result, byRow, fixed, table.Single(), rows, cols, codes, excluded);
    const CXlOper notAvailable = CXlOper::Error(xlerrNA);
    if (fixed) {
        SizeResultArrayWithFill(result, byRow ? rows : 1, byRow ? 1 : cols, notAvailable);
        // Rows where they lie in each block; columns a strip of whole columns
        // at a time, one block each.
        const bool read =
            byRow ? table.Read(0, cols, table.BlockRows(cols),
                               [&](const XLOPER12* cells, size_t stride, int top, int count) {
                                   totals.Rows(cells, stride, top, count);
                               })
                  : [&] {
                        const int strip = table.StripCols();
                        for (int left = 0; left < cols; left += strip) {
                            const int width = std::min(strip, cols - left);
                            if (!table.Read(left, width, rows, [&](const XLOPER12* cells, size_t stride, int, int) {
                                    totals.Columns(cells, stride, left, width);
                                }))
                                return false;
                        }
                        return true;
                    }();
        if (!read) {
            result.FillCells(0, 0, result.Rows(), result.Cols(), notAvailable.Raw());
            return nullptr;
        }
    } else {
        // The table is copied once, into the answer, and totalled from there:
        // each slab of rows while it is fresh in the processor's caches,
        // handed to Excel by row or gathered into the first group of column
        // buffers; the rest of the columns, if any, later.
        const int resultRows = byRow ? rows : rows + 1, resultCols = byRow ? cols + 1 : cols;
        SizeResultArray(result, resultRows, resultCols);
        if (byRow) result.FillCells(0, cols, rows, 1, notAvailable.Raw());
        else result.FillCells(rows, 0, 1, cols, notAvailable.Raw());
        const XLOPER12* answer = result.Raw().val.array.lparray;
        const int gathered = byRow ? 0 : totals.StartGather(0, cols);
        const int slabRows = std::max(1, (1 << 14) / cols);
        const bool read = table.Read(0, cols, table.BlockRows(cols),
                                     [&](const XLOPER12* cells, size_t stride, int top, int count) {
            for (int r = 0; r < count; r += slabRows) {
                const int n = std::min(slabRows, count - r);
                result.CopyCellsIn(top + r, 0, cells + r * stride, n, cols, stride);
                const XLOPER12* slab = answer + static_cast<size_t>(top + r) * resultCols;
                if (byRow) totals.Rows(slab, static_cast<size_t>(resultCols), top + r, n);
                else totals.GatherRows(slab, static_cast<size_t>(resultCols), top + r, n);
            }
        });
        if (!read) {
            result.FillCells(0, 0, resultRows, resultCols, notAvailable.Raw());
            return nullptr;
        }
        if (!byRow) {
            totals.FinishGather();
            if (gathered < cols) totals.Columns(answer + gathered, static_cast<size_t>(resultCols), gathered, cols - gathered);
        }
    }
    CollapseSingleCell(result);
    return nullptr;
}

}  // namespace

int TotalTypeToExcelFunction(int code) { return code >= 1 && code <= 13 ? kExcelFunctionOfTotalType[code] : -1; }

int SetTotalsBlockCells(int cells) { return gBlockCells.exchange(std::max(1, cells)); }

CXlOper* SUMCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols) {
    return SimpleTotals(result, Reduce::Sum, false, L"SumCols ", Range_Array, Exclude_Cols, false);
}
CXlOper* SUMROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows) {
    return SimpleTotals(result, Reduce::Sum, true, L"SumRows ", Range_Array, Exclude_Rows, false);
}
CXlOper* AVERAGECOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols) {
    return SimpleTotals(result, Reduce::Average, false, L"AverageCols ", Range_Array, Exclude_Cols, false);
}
CXlOper* AVERAGEROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows) {
    return SimpleTotals(result, Reduce::Average, true, L"AverageRows ", Range_Array, Exclude_Rows, false);
}
CXlOper* COUNTCOLS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                           const CXlOper& All) {
    const bool all = ReadAll(All);
    return SimpleTotals(result, Reduce::Count, false, L"CountCols ", Range_Array, Exclude_Cols, all);
}
CXlOper* COUNTROWS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows,
                           const CXlOper& All) {
    const bool all = ReadAll(All);
    return SimpleTotals(result, Reduce::Count, true, L"CountRows ", Range_Array, Exclude_Rows, all);
}
CXlOper* TOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                        const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return Totals(result, false, L"Exclude ", TotalsTotalTypesList, Range_Array, Exclude_Cols, TotalTypes, Fixed);
}
CXlOper* AGGREGATES_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Cols,
                            const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return Totals(result, false, L"Exclude ", AggregatesTotalTypesList, Range_Array, Exclude_Cols, TotalTypes,
                       Fixed);
}
CXlOper* HTOTALS_12_Impl(CXlOper& result, const CXlOper& Range_Array, const CXlOper& Exclude_Rows,
                         const CXlOper& TotalTypes, const CXlOper& Fixed) {
    return Totals(result, true, L"HTotals ", HTotalsTotalTypesList, Range_Array, Exclude_Rows, TotalTypes, Fixed);
}

XLL_REGISTER(kSumCols)
XLL_REGISTER(kSumRows)
XLL_REGISTER(kAverageCols)
XLL_REGISTER(kAverageRows)
XLL_REGISTER(kCountCols)
XLL_REGISTER(kCountRows)
XLL_REGISTER(kTotals)
XLL_REGISTER(kAggregates)
XLL_REGISTER(kHTotals)

XLL_ENTRY12(SUMCOLS_12, kSumCols, SUMCOLS_12_Impl, 2)
XLL_ENTRY12(SUMROWS_12, kSumRows, SUMROWS_12_Impl, 2)
XLL_ENTRY12(AVERAGECOLS_12, kAverageCols, AVERAGECOLS_12_Impl, 2)
XLL_ENTRY12(AVERAGEROWS_12, kAverageRows, AVERAGEROWS_12_Impl, 2)
XLL_ENTRY12(COUNTCOLS_12, kCountCols, COUNTCOLS_12_Impl, 3)
XLL_ENTRY12(COUNTROWS_12, kCountRows, COUNTROWS_12_Impl, 3)
XLL_ENTRY12(TOTALS_12, kTotals, TOTALS_12_Impl, 4)
XLL_ENTRY12(AGGREGATES_12, kAggregates, AGGREGATES_12_Impl, 4)
XLL_ENTRY12(HTOTALS_12, kHTotals, HTOTALS_12_Impl, 4)
