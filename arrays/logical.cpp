// ALL, ANY, NONE, AND.CELLS, AND.COLS, AND.ROWS, OR.CELLS, OR.COLS, OR.ROWS:
// the logical functions over up to 28 ranges or arrays, every cell judged by
// one truth rule; and IFERRORX, element-wise error replacement.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "addin/orvandel.h"

namespace {

// ------------------------------------------------------------------ records

constexpr int kLogicalArgs = 28;
constexpr int kLogicalArgsWithHelp = 18;
constexpr const wchar_t* kLogicalArgNames[kLogicalArgs] = {
    L"Arg1",  L"Arg2",  L"Arg3",  L"Arg4",  L"Arg5",  L"Arg6",  L"Arg7",  L"Arg8",  L"Arg9",  L"Arg10",
    L"Arg11", L"Arg12", L"Arg13", L"Arg14", L"Arg15", L"Arg16", L"Arg17", L"Arg18", L"Arg19", L"Arg20",
    L"Arg21", L"Arg22", L"Arg23", L"Arg24", L"Arg25", L"Arg26", L"Arg27", L"Arg28"};

constexpr std::array<xll::ArgSpec, kLogicalArgs> LogicalArgs() {
    std::array<xll::ArgSpec, kLogicalArgs> args{};
    for (int i = 0; i < kLogicalArgs; ++i)
        args[i] = {kLogicalArgNames[i], "U", xll::ArgKind::Reference, 0, L"",
                   i < kLogicalArgsWithHelp ? L"Range or Array to be tested as True/False" : L""};
    return args;
}
constexpr auto kLogicalArgSpecs = LogicalArgs();

constexpr xll::FunctionSpec LogicalSpec(const wchar_t* name, const char* export12, const wchar_t* help) {
    return {name, export12, nullptr, nullptr, 1, L"8", 1074, xll::kThreadSafe, help, kLogicalArgSpecs,
            nullptr, kLogicalArgsWithHelp};
}

constexpr xll::FunctionSpec kAll = LogicalSpec(
    L"ALL", "ALL_12",
    L"Scalar function equivalent of AND, but uses Kestrelbox rules for boolean evaluation for compatibility with other "
    L"Kestrelbox Logical functions. Returns a single True/False even in array formulas.");
constexpr xll::FunctionSpec kAny = LogicalSpec(
    L"ANY", "ANY_12",
    L"Scalar function equivalent of OR, but uses Kestrelbox rules for boolean evaluation for compatibility with other "
    L"Kestrelbox Logical functions. Returns a single True/False even in array formulas.");
constexpr xll::FunctionSpec kNone = LogicalSpec(
    L"NONE", "NONE_12",
    L"Scalar function equivalent of NOT OR, but uses Kestrelbox rules for boolean evaluation for compatibility with "
    L"other Kestrelbox Logical functions. Returns a single True/False even in array formulas.");
constexpr xll::FunctionSpec kAndCells = LogicalSpec(
    L"AND.CELLS", "AND_CELLS_12",
    L"Array version of AND: Looks at each item/cell in each of the input ranges/arrays in turn and returns an array of "
    L"Trues/Falses if ALL of the corresponding items/cells in the inputs are True, else False.  All the inputs must "
    L"have the same dimensions.");
constexpr xll::FunctionSpec kOrCells = LogicalSpec(
    L"OR.CELLS", "OR_CELLS_12",
    L"Array version of OR: Looks at each item/cell in each of the input ranges/arrays in turn and returns an array of "
    L"Trues/Falses if ANY of the corresponding items/cells in the inputs are True, else False.  All the inputs must "
    L"have the same dimensions.");
constexpr xll::FunctionSpec kAndCols = LogicalSpec(
    L"AND.COLS", "AND_COLS_12",
    L"Array version of OR: looks column-by-column across all the input ranges/arrays in turn and returnsTrue if all "
    L"items in all of the corresponding  cols are True, else False. The output is a row of True/Falses. Inputs must "
    L"all have the same number of cols.");
constexpr xll::FunctionSpec kOrCols = LogicalSpec(
    L"OR.COLS", "OR_COLS_12",
    L"Array version of OR: looks column-by-column across all of the input ranges/arrays in turn and returnsTrue if "
    L"any item in any of the corresponding  cols is True, else False. The output is a row of True/Falses. Inputs must "
    L"all have the same number of cols.");
constexpr xll::FunctionSpec kAndRows = LogicalSpec(
    L"AND.ROWS", "AND_ROWS_12",
    L"Array version of AND: looks row-by row across all of the input ranges/arrays in turn and returnsTrue if ALL the "
    L"items in the corresponding  rows are True, else False. The output is a column of True/Falses. Inputs must all "
    L"have the same number of rows.");
constexpr xll::FunctionSpec kOrRows = LogicalSpec(
    L"OR.ROWS", "OR_ROWS_12",
    L"Array version of OR: looks row-by row across all of the input ranges/arrays in turn and returnsTrue if any item "
    L"in any of the corresponding  rows is True, else False. The output is a column of True/Falses. Inputs must all "
    L"have the same number of rows.");

constexpr xll::ArgSpec kIfErrorArgs[] = {
    {L"theExpression", "Q", xll::ArgKind::Value, 0, L"", L"The value or expression to be checked for an error."},
    {L"Value_if_error", "Q", xll::ArgKind::Value, 0, L"", L"The value to return if Expression evaluates to an error."},
    {L"Exclude_NA", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"false",
     L"Optional. If TRUE and the error is #N/A do NOT evaluate as an error and pass it through.- default false"},
    {L"Exclude_Value", "Q", xll::ArgKind::Boolean, xll::kBlankMissing, L"false",
     L"Optional. If TRUE and the error is #Value do NOT evaluate as an error but pass it through. Default false"},
};
constexpr xll::FunctionSpec kIfErrorX{
    L"IFERRORX", "IFERRORX_12", nullptr, nullptr, 1, L"8", 1010, xll::kThreadSafe,
    L"Returns Value_if_error if the Expression evaluates to an error, otherwise returns the result of the expression. "
    L"You can optionally request that #N/A and/or #Value are NOT evaluated as errors.",
    kIfErrorArgs};

// ------------------------------------------------------------------ the truth rule

// The judgement of one cell: an error decides as that error, anything else
// by the toolkit's boolean conversion (empty cells and other texts FALSE).
struct Verdict {
    int err;  // -1: no error
    bool truth;
};

inline Verdict EvaluateCellAsBoolean(const XLOPER12& cell) {
    switch (cell.xltype & xltypeMask) {
        case xltypeErr: return {cell.val.err, false};
        case xltypeBool: return {-1, cell.val.xbool != 0};
        case xltypeNum: return {-1, cell.val.num != 0};
        case xltypeInt: return {-1, cell.val.w != 0};
        case xltypeStr: return {-1, xll::CXlCell(const_cast<XLOPER12*>(&cell), nullptr).ToBool()};
        default: return {-1, false};
    }
}

// The values of one argument: a reference (its first area, a tall one cut to
// the rows holding data) turned into its values, an array as it is, any other value
// one cell. `rows`/`cols`, when not negative, read less of a reference: the
// cells past them are never looked at.
class Block {
public:
    Block() = default;
    // Sizes only: nothing is read yet.
    explicit Block(const CXlOper& arg) : arg_(&arg) { GetArgumentSize(arg, rows_, cols_, true); }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    // Read side by side with arguments of up to `reach` rows.
    void AlignRows(int reach) { rows_ = RowsSideBySide(*arg_, rows_, reach); }
    // Reads the values of the first rows x cols cells. A reference's values
    // are held as an answer is: more than the answer budget holds is #NUM!
    // before Excel is asked (a whole sheet would be 17 billion cells), and
    // values Excel cannot give are #VALUE!.
    void Load(int rows, int cols) {
        if (arg_->IsRef()) {
            static_cast<void>(AnswerBudget(rows, cols));
            try {
                values_ = arg_->Resize(rows, cols).Coerce();
            } catch (const xll::CXlRuntimeException&) {
                throw xll::CXlErrorException(xlerrValue);
            }
            view_ = &values_;
        } else {
            view_ = arg_;
        }
        if (view_->IsMulti()) {
            cells_ = view_->Raw().val.array.lparray;
            stride_ = view_->Raw().val.array.columns;
            loadedRows_ = view_->Raw().val.array.rows;
            loadedCols_ = stride_;
        } else {
            cells_ = &view_->Raw();
            stride_ = 0;
            loadedRows_ = loadedCols_ = 1;
        }
    }
    void Load() { Load(rows_, cols_); }
    // Lets go of the values read: one argument's values are held at a time.
    void Unload() {
        values_ = CXlOper();
        view_ = nullptr;
        cells_ = nullptr;
        loadedRows_ = loadedCols_ = 0;
    }
    // Cell (r, c) of the loaded values; cells beyond them read as empty.
    const XLOPER12& At(int r, int c) const {
        if (r >= loadedRows_ || c >= loadedCols_) return kEmptyCell;
        return cells_[static_cast<size_t>(r) * stride_ + c];
    }

private:
    static inline const XLOPER12 kEmptyCell = [] {
        XLOPER12 x{};
        x.xltype = xltypeNil;
        return x;
    }();
    const CXlOper* arg_ = nullptr;
    const CXlOper* view_ = nullptr;
    CXlOper values_;
    const XLOPER12* cells_ = nullptr;
    size_t stride_ = 0;
    int rows_ = 0, cols_ = 0, loadedRows_ = 0, loadedCols_ = 0;
};

// How one logical function combines: the answer (or each result cell)
// starts as `start`; a cell whose truth value is `decisive` settles it as
// `outcome`, an error cell as that error.
struct Rule {
    bool start;
    bool decisive;
    bool outcome;
};

constexpr Rule kAllRule{true, false, false};  // also AND.CELLS, AND.COLS, AND.ROWS
constexpr Rule kAnyRule{false, true, true};   // also the OR forms
constexpr Rule kNoneRule{true, true, false};

// ------------------------------------------------------------------ ALL, ANY, NONE

void ReduceToOne(CXlOper& result, Rule rule, std::span<const CXlOper* const> args) {
    result.SetErr(xlerrValue);
    if (args[0]->IsMissing() || !args[0]->IsInitialized()) return;
    const bool start = rule.start;
    int err = -1;
    bool value = start;
    for (const CXlOper* arg : args) {
        if (err >= 0 || value != start) break;
        if (arg->IsMissing() || !arg->IsInitialized()) continue;
        Block b(*arg);
        if (b.Rows() <= 0 || b.Cols() <= 0) continue;
        b.Load();
        for (int r = 0; r < b.Rows() && err < 0 && value == start; ++r)
            for (int c = 0; c < b.Cols(); ++c) {
                const Verdict v = EvaluateCellAsBoolean(b.At(r, c));
                if (v.err >= 0) {
                    err = v.err;
                    break;
                }
                if (v.truth == rule.decisive) {
                    value = rule.outcome;
                    break;
                }
            }
    }
    if (err >= 0) result.SetErr(err);
    else result.SetBool(value);
}

// ------------------------------------------------------------------ the array forms

enum class Shape { Cells, Cols, Rows };

// One result cell's state: undecided, decided as the outcome, or an error.
constexpr int kUndecided = -2, kOutcome = -1;

void CombineToArray(CXlOper& result, Rule rule, Shape shape, std::span<const CXlOper* const> args) {
    result.SetErr(xlerrValue);
    if (args[0]->IsMissing() || !args[0]->IsInitialized()) return;
    int callerRows = 0, callerCols = 0;
    if (!xll::XlGetCallerSize(callerRows, callerCols)) {
        result.SetErr(xlerrNA);
        return;
    }
    // Sizes first: every given argument must agree with Arg1 where it counts.
    std::vector<Block> blocks;
    blocks.reserve(args.size());
    for (const CXlOper* arg : args)
        if (!arg->IsMissing() && arg->IsInitialized()) blocks.emplace_back(*arg);
    if (shape != Shape::Cols) {  // rows meet rows: a tall reference keeps the rows the others hold data in
        int reach = 0;
        for (const Block& b : blocks) reach = std::max(reach, b.Rows());
        for (Block& b : blocks) b.AlignRows(reach);
    }
    const int rows0 = blocks[0].Rows(), cols0 = blocks[0].Cols();
    if (rows0 < 1 || cols0 < 1) return;
    for (const Block& b : blocks) {
        if (shape != Shape::Cols && b.Rows() != rows0) return;
        if (shape != Shape::Rows && b.Cols() != cols0) return;
    }
    int rows = shape == Shape::Cols ? 1 : rows0;
    int cols = shape == Shape::Rows ? 1 : cols0;
    if (shape != Shape::Cols && callerRows > 1 && callerRows < rows) rows = callerRows;
    if (shape != Shape::Rows && callerCols > 1 && callerCols < cols) cols = callerCols;
    static_cast<void>(AnswerBudget(rows, cols));  // #NUM! before anything is read or kept

    // One state per result cell; an argument is read only while some cell is
    // still undecided, and only as far as the result reaches.
    std::vector<int> state(static_cast<size_t>(rows) * cols, kUndecided);
    size_t undecided = state.size();
    auto settle = [&](int& s, const Verdict& v) {
        if (v.err >= 0) s = v.err;
        else if (v.truth == rule.decisive) s = kOutcome;
        else return;
        --undecided;
    };
    for (Block& b : blocks) {
        if (undecided == 0) break;
        switch (shape) {
            case Shape::Cells:
                b.Load(rows, cols);
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        int& s = state[static_cast<size_t>(r) * cols + c];
                        if (s == kUndecided) settle(s, EvaluateCellAsBoolean(b.At(r, c)));
                    }
                break;
            case Shape::Cols:
                b.Load(b.Rows(), cols);
                for (int c = 0; c < cols; ++c)
                    for (int r = 0; r < b.Rows() && state[c] == kUndecided; ++r) settle(state[c], EvaluateCellAsBoolean(b.At(r, c)));
                break;
            case Shape::Rows:
                b.Load(rows, b.Cols());
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < b.Cols() && state[r] == kUndecided; ++c) settle(state[r], EvaluateCellAsBoolean(b.At(r, c)));
                break;
        }
        b.Unload();
    }

    if (!SizeResultArray(result, rows, cols)) throw xll::CXlErrorException(xlerrValue);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int s = state[static_cast<size_t>(r) * cols + c];
            xll::CXlCell cell = result.Cell(r, c);
            if (s >= 0) cell.SetErr(s);
            else cell.SetBool(s == kOutcome ? rule.outcome : rule.start);
        }
    CollapseSingleCell(result);
}

template <class... Args>
std::array<const CXlOper*, kLogicalArgs> ArgList(const Args&... args) {
    return {&args...};
}

}  // namespace

// The nine logical functions: their rule and, for the array forms, shape.
#define ORV_REDUCE(Impl, rule)                                          \
    CXlOper* Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS) {            \
        ReduceToOne(result, rule, ArgList(ORV_LOGICAL_ARG_ARGS));       \
        return nullptr;                                                 \
    }
#define ORV_COMBINE(Impl, rule, shape)                                  \
    CXlOper* Impl(CXlOper& result, ORV_LOGICAL_ARG_PARAMS) {            \
        CombineToArray(result, rule, shape, ArgList(ORV_LOGICAL_ARG_ARGS)); \
        return nullptr;                                                 \
    }
ORV_REDUCE(ALL_12_Impl, kAllRule)
ORV_REDUCE(ANY_12_Impl, kAnyRule)
ORV_REDUCE(NONE_12_Impl, kNoneRule)
ORV_COMBINE(AND_CELLS_12_Impl, kAllRule, Shape::Cells)
ORV_COMBINE(AND_COLS_12_Impl, kAllRule, Shape::Cols)
ORV_COMBINE(AND_ROWS_12_Impl, kAllRule, Shape::Rows)
ORV_COMBINE(OR_CELLS_12_Impl, kAnyRule, Shape::Cells)
ORV_COMBINE(OR_COLS_12_Impl, kAnyRule, Shape::Cols)
ORV_COMBINE(OR_ROWS_12_Impl, kAnyRule, Shape::Rows)
#undef ORV_REDUCE
#undef ORV_COMBINE

CXlOper* IFERRORX_12_Impl(CXlOper& result, const CXlOper& theExpression, const CXlOper& Value_if_error,
                          const CXlOper& Exclude_NA, const CXlOper& Exclude_Value) {
    static const xll::CScalarConvertParams<bool> excludeNA{L"Exclude_NA", xll::kBlankMissing, false};
    static const xll::CScalarConvertParams<bool> excludeValue{L"Exclude_Value", xll::kBlankMissing, false};
    const bool passNA = xll::XlReadScalarBool(Exclude_NA, excludeNA);
    const bool passValue = xll::XlReadScalarBool(Exclude_Value, excludeValue);
    result.SetErr(xlerrValue);
    if (theExpression.IsMissing() || !theExpression.IsInitialized()) return nullptr;

    auto replaced = [&](const XLOPER12& cell) {
        if ((cell.xltype & xltypeMask) != xltypeErr) return false;
        const int e = cell.val.err;
        return !((e == xlerrNA && passNA) || (e == xlerrValue && passValue));
    };
    auto replacement = [&]() -> const CXlOper& {
        if (Value_if_error.IsMissing() || !Value_if_error.IsInitialized() || Value_if_error.IsMulti())
            throw xll::CXlBadOperTypeException(xll::kNotScalarMessage);
        return Value_if_error;
    };

    if (!theExpression.IsMulti()) {
        result = replaced(theExpression.Raw()) ? replacement() : theExpression;
        return nullptr;
    }
    // The answer is the array with its replaced errors holding Value_if_error,
    // counted in the budget in each of them but stored once.
    const int rows = theExpression.Rows(), cols = theExpression.Cols();
    const XLOPER12* cells = theExpression.Raw().val.array.lparray;
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    int64_t errors = 0;
    for (size_t i = 0; i < count; ++i) errors += replaced(cells[i]) ? 1 : 0;
    RepeatedValue fill(errors > 0 ? replacement() : Value_if_error);
    AnswerBudget budget(rows, cols);
    budget.AddTextsOf(theExpression);
    fill.Count(budget, errors);
    // Copy the whole array in one go, then overwrite the replaced errors.
    result = theExpression;
    for (int r = 0; r < rows && errors > 0; ++r)
        for (int c = 0; c < cols; ++c)
            if (replaced(result.Cell(r, c).Raw())) fill.Put(result, r, c);
    CollapseSingleCell(result);
    return nullptr;
}

XLL_REGISTER(kAll)
XLL_REGISTER(kAny)
XLL_REGISTER(kNone)
XLL_REGISTER(kAndCells)
XLL_REGISTER(kAndCols)
XLL_REGISTER(kAndRows)
XLL_REGISTER(kOrCells)
XLL_REGISTER(kOrCols)
XLL_REGISTER(kOrRows)
XLL_REGISTER(kIfErrorX)

XLL_ENTRY12(ALL_12, kAll, ALL_12_Impl, 28)
XLL_ENTRY12(ANY_12, kAny, ANY_12_Impl, 28)
XLL_ENTRY12(NONE_12, kNone, NONE_12_Impl, 28)
XLL_ENTRY12(AND_CELLS_12, kAndCells, AND_CELLS_12_Impl, 28)
XLL_ENTRY12(AND_COLS_12, kAndCols, AND_COLS_12_Impl, 28)
XLL_ENTRY12(AND_ROWS_12, kAndRows, AND_ROWS_12_Impl, 28)
XLL_ENTRY12(OR_CELLS_12, kOrCells, OR_CELLS_12_Impl, 28)
XLL_ENTRY12(OR_COLS_12, kOrCols, OR_COLS_12_Impl, 28)
XLL_ENTRY12(OR_ROWS_12, kOrRows, OR_ROWS_12_Impl, 28)
XLL_ENTRY12(IFERRORX_12, kIfErrorX, IFERRORX_12_Impl, 4)
