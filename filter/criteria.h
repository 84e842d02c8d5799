// The criteria engine's working record (one per column/criterion pair of a
// query call), the operator codes all criteria code shares, the keyword and
// marker texts of the criteria grammar, and ValueArrayView, the flat view
// through which the engine reads the cells of a value array without copying.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/xloper.h"

// What a column/criterion pair refers to.
enum class CriterionColumnKind : int32_t {
    DataColumn = 1,      // a column of the data range, by number or header label
    SeparateColumn = 2,  // Col_k is a reference of more than one row
    ValueArray = 3,      // Col_k is an array of values
    OrMarker = 4,        // Col_k is "#OR" or "#OR#": the pair opens an OR group
};

// The operator of a criterion. Codes 1 to 12 and 17 to 24 are also stored,
// as numbers, in the element rows of a list criterion.
enum class CriterionOp : int32_t {
    Unparsed = -1,
    LessOrEqual = 1,
    GreaterOrEqual = 2,
    Less = 3,
    Greater = 4,
    Equal = 5,
    IsTrue = 6,
    IsFalse = 7,
    NotEqual = 8,
    EqualValue = 9,
    Like = 10,
    NotLike = 11,
    RegexMatch = 12,
    ValueList = 13,
    ConditionList = 14,
    NotInList = 15,
    OrGroup = 16,
    IsError = 17,
    IsText = 18,
    IsNumber = 19,
    IsLogical = 20,
    IsEmpty = 21,
    SameTypeAsColumn = 22,
    IsBlankText = 23,
    IsZeroLengthText = 24,
};

constexpr int OpCode(CriterionOp op) { return static_cast<int>(op); }
// Operators answered by ordering the cell against the value (1 to 9).
constexpr bool IsComparisonOp(CriterionOp op) { return OpCode(op) >= 1 && OpCode(op) <= 9; }
constexpr bool IsListOp(CriterionOp op) { return OpCode(op) >= 13 && OpCode(op) <= 15; }
// Equality operators: "=", an operator-less value, TRUE and FALSE.
constexpr bool IsEqualityOp(CriterionOp op) {
    return op == CriterionOp::Equal || op == CriterionOp::EqualValue || op == CriterionOp::IsTrue ||
           op == CriterionOp::IsFalse;
}

// Excel type codes as the engine uses them for cells, readings and columns.
enum CriterionTypeCode : int32_t {
    kTypeNumber = 1,
    kTypeText = 2,
    kTypeLogical = 4,
    kTypeError = 16,
    kTypeEmpty = 256,  // also "anything else" and "undecided"
};

// The type code of a value: number 1, text 2, logical 4, error 16, else 256.
inline int CriterionTypeOf(const XLOPER12& value) {
    switch (value.xltype & xltypeMask) {
        case xltypeNum: return kTypeNumber;
        case xltypeStr: return kTypeText;
        case xltypeBool: return kTypeLogical;
        case xltypeErr: return kTypeError;
        default: return kTypeEmpty;
    }
}

// The error code a missing criterion is typed with: no cell carries it.
inline constexpr int32_t kMissingCriterionError = -1;

struct CriterionMatchCache;

// One column/criterion pair of a query call. Lives on the call's stack and is
// never shared between calls or threads.
struct CriterionRecord {
    CriterionColumnKind Kind = CriterionColumnKind::DataColumn;
    // The criterion value after parsing; a list criterion's n x 4 element rows:
    // operator code, value, Negate, AnyType.
    xll::CXlOper Value;
    // DataColumn: 0-based column of the data range; SeparateColumn and
    // ValueArray: the pair's index k; OrMarker: the group's sort direction
    // (only its sign is used).
    int32_t Column = 0;
    bool SortedDone = false;  // applied by the sorted search, skipped by the passes
    int32_t RowOffset = 0;    // data row r is row r + RowOffset of the pair's own column
    bool HeaderFlag = false;  // the data range's first row is a header row
    CriterionOp Op = CriterionOp::Unparsed;
    bool Negate = false;   // the criterion began with the "¬" marker
    bool AnyType = false;  // the criterion began with the "&" marker
    int32_t ColumnType = kTypeEmpty;  // type of the first data cell of the column
    int32_t ValueType = kTypeEmpty;   // the reading the value is compared as
    int32_t ValueTypes = 0;           // every reading the value admits
    std::wstring Text;
    double Number = 0;
    bool Bool = false;
    int32_t ErrorCode = 0;
    // Per-call compiled forms (wildcard and regular-expression patterns, typed
    // list elements); null until PrepareCriterionMatching.
    std::shared_ptr<const CriterionMatchCache> Prepared;

    // The mask of readings a cell may match: every admitted one with AnyType.
    int AdmittedMask() const { return AnyType ? ValueTypes : ValueType; }
};

// The most column/criterion pairs a query call takes.
inline constexpr int kMaxCriteria = 18;

// ------------------------------------------------------------ keywords

inline constexpr std::wstring_view CriteriaKeywordNot = L"\u00AC";
inline constexpr std::wstring_view CriteriaKeywordAnyType = L"&";
inline constexpr std::wstring_view CriteriaKeywordLess = L"<";
inline constexpr std::wstring_view CriteriaKeywordGreater = L">";
inline constexpr std::wstring_view CriteriaKeywordEqual = L"=";
inline constexpr std::wstring_view CriteriaKeywordLike = L"~";
inline constexpr std::wstring_view CriteriaKeywordTrue = L"TRUE";
inline constexpr std::wstring_view CriteriaKeywordFalse = L"FALSE";
inline constexpr std::wstring_view CriteriaKeywordError = L"#ERR";
inline constexpr std::wstring_view CriteriaKeywordText = L"#TXT";
inline constexpr std::wstring_view CriteriaKeywordNumber = L"#N";
inline constexpr std::wstring_view CriteriaKeywordLogical = L"#BOOL";
inline constexpr std::wstring_view CriteriaKeywordEmpty = L"#EMPTY";
inline constexpr std::wstring_view CriteriaKeywordType = L"#TYPE";
inline constexpr std::wstring_view CriteriaKeywordBlank = L"#BLANK";
inline constexpr std::wstring_view CriteriaKeywordZeroLength = L"#ZLS";
inline constexpr std::wstring_view CriteriaKeywordOr = L"#OR";
inline constexpr std::wstring_view CriteriaKeywordOrHash = L"#OR#";

// ------------------------------------------------------------ value views

// A flat, non-owning view of a value array (or of a single value as 1 x 1).
struct ValueArrayView {
    const XLOPER12* source = nullptr;  // the viewed value
    const XLOPER12* first = nullptr;   // its first cell
    int columns = 0;
    int rows = 0;
    const XLOPER12& Cell(int row, int col) const { return first[static_cast<size_t>(row) * columns + col]; }
};

// The view of an array, or of a number, text, logical, error or empty cell as
// 1 x 1. Any other value throws "Runtime error - target must contain a value
// type".
void MakeValueArrayView(ValueArrayView& out, const xll::CXlOper& value);

// Reads the values a reference holds through Excel (one cell a single value,
// several an array); a value is copied as it is. Returns Excel's return code
// (0 on success) and leaves `out` unchanged on failure.
int ReadReferenceValues(const xll::CXlOper& reference, xll::CXlOper& out);

// The part of a reference's first area from row firstRow to lastRow and
// column firstCol to lastCol, counted from its top-left cell (they may lie
// outside the area). A part beyond the sheet's edges throws #VALUE!.
xll::CXlOper ReferencePart(const xll::CXlOper& reference, int firstRow, int lastRow, int firstCol, int lastCol);

// The column a criterion tests: for a DataColumn the data range's column
// over the range's full height (a reference); otherwise Col_k itself, wrapped
// without copying (valid while `columns` lives).
xll::CXlOper GetCriterionColumn(const xll::CXlOper& range, const CriterionRecord& record, const xll::CXlOper* columns);
