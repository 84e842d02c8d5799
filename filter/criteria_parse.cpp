#include "filter/criteria_parse.h"

#include <algorithm>
#include <cmath>

#include "toolkit/case_fold.h"
#include "toolkit/host.h"
#include "toolkit/text.h"

using xll::CXlOper;

namespace {

// The part of a text criterion after its markers.
struct CriterionBody {
    CriterionOp op = CriterionOp::EqualValue;
    bool isOperator = false;  // begins with an operator (a list condition)
    std::wstring_view text;   // the value text for an operator or a plain value
};

struct KeywordEntry {
    std::wstring_view keyword;
    CriterionOp op;
};

// In the order the grammar tries them.
constexpr KeywordEntry kKeywords[] = {
    {CriteriaKeywordText, CriterionOp::IsText},
    {CriteriaKeywordNumber, CriterionOp::IsNumber},
    {CriteriaKeywordLogical, CriterionOp::IsLogical},
    {CriteriaKeywordEmpty, CriterionOp::IsEmpty},
    {CriteriaKeywordType, CriterionOp::SameTypeAsColumn},
    {CriteriaKeywordBlank, CriterionOp::IsBlankText},
    {CriteriaKeywordZeroLength, CriterionOp::IsZeroLengthText},
    {CriteriaKeywordTrue, CriterionOp::IsTrue},
    {CriteriaKeywordFalse, CriterionOp::IsFalse},
    {CriteriaKeywordError, CriterionOp::IsError},
};
constexpr size_t kLongestKeyword = 6;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The operator at the start of `text` (0 characters when there is none).
CriterionOp ReadOperator(std::wstring_view text, size_t& length) {
    const std::wstring_view first = text.substr(0, 1), second = text.substr(1, 1);
    length = 2;
    if (first == CriteriaKeywordLess) {
        if (second == CriteriaKeywordEqual) return CriterionOp::LessOrEqual;
        if (second == CriteriaKeywordGreater) return CriterionOp::NotEqual;
        length = 1;
        return CriterionOp::Less;
    }
    if (first == CriteriaKeywordGreater) {
        if (second == CriteriaKeywordEqual) return CriterionOp::GreaterOrEqual;
        length = 1;
        return CriterionOp::Greater;
    }
    if (first == CriteriaKeywordLike) {
        if (second == CriteriaKeywordLike) return CriterionOp::RegexMatch;
        length = 1;
        return CriterionOp::Like;
    }
    length = 1;
    if (first == CriteriaKeywordEqual) return CriterionOp::Equal;
    length = 0;
    return CriterionOp::Unparsed;
}

// An operator and its value, a keyword, or a plain value.
CriterionBody ParseBody(std::wstring_view text) {
    CriterionBody body;
    size_t length = 0;
    const CriterionOp op = ReadOperator(text, length);
    if (length > 0) {
        body.op = op;
        body.isOperator = true;
        body.text = text.substr(length);
        return body;
    }
    if (text.size() <= kLongestKeyword) {
        for (const KeywordEntry& k : kKeywords) {
            if (CaseBlindEqual(text, k.keyword)) {
                body.op = k.op;
                return body;
            }
        }
    }
    body.text = text;
    return body;
}

// Stores the value a body carries: the value text, or what a keyword stands for.
template <class Target>
void StoreBodyValue(const CriterionBody& body, Target& target) {
    if (body.isOperator || body.op == CriterionOp::EqualValue) {
        target.SetText(body.text);
    } else if (body.op == CriterionOp::IsError) {
        target.SetText(CriteriaKeywordError);
    } else {
        target.SetBool(body.op != CriterionOp::IsFalse);
    }
}

// The Excel text of a value as a wide string.
std::wstring TextOf(const XLOPER12& v) {
    return CXlOper::FromArg12(&v).Text();
}

}  // namespace

void ParseCriterion(const CXlOper& criterion, CXlOper& value, CriterionOp& op, bool& negate, bool& anyType) {
    value = criterion;
    op = CriterionOp::Unparsed;
    negate = anyType = false;
    switch (criterion.Type()) {
        case xltypeNil: op = CriterionOp::EqualValue; return;
        case xltypeBool: op = criterion.Bool() ? CriterionOp::IsTrue : CriterionOp::IsFalse; return;
        case xltypeStr: break;
        default: op = CriterionOp::EqualValue; return;  // a number, an error, a missing argument
    }
    if (criterion.IsEmptyStr()) {
        op = CriterionOp::Equal;
        return;
    }
    const std::wstring text = criterion.Text();
    std::wstring_view rest = text;
    for (auto [marker, flag] : {std::pair{CriteriaKeywordNot, &negate}, std::pair{CriteriaKeywordAnyType, &anyType}}) {
        if (!StartsWith(rest, marker)) continue;
        *flag = true;
        rest.remove_prefix(marker.size());
        if (rest.empty()) {
            op = CriterionOp::EqualValue;
            value.SetText(std::wstring_view());
            return;
        }
    }
    const CriterionBody body = ParseBody(rest);
    op = body.op;
    StoreBodyValue(body, value);
}

void ParseCriterionListElement(const XLOPER12& element, CriterionRecord& record, bool& isCondition, int elementIndex,
                               bool& notInList) {
    CXlOper& list = record.Value;
    xll::CXlCell opCell = list.Cell(elementIndex, 0), value = list.Cell(elementIndex, 1);
    list.Cell(elementIndex, 2).SetBool(false);
    list.Cell(elementIndex, 3).SetBool(false);
    isCondition = true;
    const auto setOp = [&](CriterionOp op) { opCell.SetNum(OpCode(op)); };

    switch (element.xltype & xltypeMask) {
        case xltypeStr: break;
        case xltypeBool:
            setOp(element.val.xbool ? CriterionOp::IsTrue : CriterionOp::IsFalse);
            value.AssignCell(element);
            return;
        case xltypeNil:
            setOp(CriterionOp::EqualValue);
            value.SetNil();
            isCondition = false;
            return;
        default:  // a number or an error
            setOp(CriterionOp::EqualValue);
            value.AssignCell(element);
            isCondition = false;
            return;
    }

    const std::wstring text = TextOf(element);
    std::wstring_view rest = text;
    setOp(CriterionOp::Unparsed);
    if (rest.empty()) {
        setOp(CriterionOp::EqualValue);
        value.SetText(std::wstring_view());
        isCondition = false;
        return;
    }
    if (StartsWith(rest, CriteriaKeywordNot)) {
        if (elementIndex == 0 && rest == CriteriaKeywordNot) {  // a not-in list
            record.Op = CriterionOp::NotInList;
            setOp(CriterionOp::EqualValue);
            value.SetNil();
            notInList = true;
            return;
        }
        list.Cell(elementIndex, 2).SetBool(true);
        rest.remove_prefix(CriteriaKeywordNot.size());
        if (rest.empty()) {
            setOp(CriterionOp::EqualValue);
            value.SetNil();
            return;
        }
    }
    if (StartsWith(rest, CriteriaKeywordAnyType)) {
        list.Cell(elementIndex, 3).SetBool(true);
        rest.remove_prefix(CriteriaKeywordAnyType.size());
        if (rest.empty()) {
            setOp(CriterionOp::EqualValue);
            value.SetText(std::wstring_view());
            return;
        }
    }
    const CriterionBody body = ParseBody(rest);
    setOp(body.op);
    isCondition = body.isOperator;
    StoreBodyValue(body, value);
}

int ParseCriteria(const CXlOper* criteria, CriterionRecord* records, int count, int& groupCount) {
    int status = 0;
    for (int k = 0; k < count; ++k) {
        CriterionRecord& rec = records[k];
        const CXlOper& criterion = criteria[k];
        if (rec.Kind == CriterionColumnKind::OrMarker) {
            rec.Op = CriterionOp::Unparsed;
            if (criterion.IsNum()) {
                rec.Op = CriterionOp::OrGroup;
                rec.Column = static_cast<int32_t>(std::trunc(std::clamp(criterion.Num(), -1e9, 1e9)));
                ++groupCount;
            }
        } else if (criterion.IsMulti()) {
            const int rows = criterion.Rows(), cols = criterion.Cols();
            if (int64_t{rows} * cols == 0 || !rec.Value.AllocArray(int64_t{rows} * cols, 4))
                throw xll::CXlErrorException(xlerrValue);
            bool notInList = false, anyCondition = false;
            for (int r = 0, e = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c, ++e) {
                    bool isCondition = false;
                    ParseCriterionListElement(criterion.Cell(r, c).Raw(), rec, isCondition, e, notInList);
                    anyCondition = anyCondition || isCondition;
                }
            }
            rec.Op = notInList ? CriterionOp::NotInList : anyCondition ? CriterionOp::ConditionList : CriterionOp::ValueList;
        } else {
            ParseCriterion(criterion, rec.Value, rec.Op, rec.Negate, rec.AnyType);
        }
        if (rec.Op == CriterionOp::Unparsed) status = -1;
    }
    return status;
}

int DetectCriteriaColumnTypes(const CXlOper& headerBlock, const CXlOper* columns, CriterionRecord* records, int count,
                              bool headerUsed) {
    const int h = headerUsed ? 1 : 0;
    for (int k = 0; k < count; ++k) {
        CriterionRecord& rec = records[k];
        switch (rec.Kind) {
            case CriterionColumnKind::DataColumn:
                rec.ColumnType = CriterionTypeOf(headerBlock.Cell(h, rec.Column).Raw());
                break;
            case CriterionColumnKind::ValueArray:
                rec.ColumnType = CriterionTypeOf(columns[k].Cell(h + rec.RowOffset, 0).Raw());
                break;
            case CriterionColumnKind::SeparateColumn: {
                CXlOper cell;
                if (ReadReferenceValues(columns[k].Offset(h + rec.RowOffset, 0).Resize(1, 1), cell) != 0) return -1;
                rec.ColumnType = CriterionTypeOf(cell.Raw());
                break;
            }
            default: rec.ColumnType = kTypeEmpty; break;
        }
    }
    return 0;
}

void TypeCriteriaValues(CriterionRecord* records, int count) {
    for (int k = 0; k < count; ++k) {
        CriterionRecord& rec = records[k];
        const int op = OpCode(rec.Op);
        if (op == -1 || (op >= 13 && op <= 17)) continue;
        if (rec.Op == CriterionOp::IsTrue || rec.Op == CriterionOp::IsFalse) {
            rec.Bool = rec.Op == CriterionOp::IsTrue;
            rec.Value = CXlOper::Logical(rec.Bool);
            rec.ValueType = rec.ValueTypes = kTypeLogical;
        } else if (rec.Op == CriterionOp::EqualValue && !rec.Negate && !rec.AnyType) {
            // A value given without operator matches its own type only.
            int type = kTypeError;
            switch (rec.Value.Type()) {
                case xltypeNum: rec.Number = rec.Value.Num(); type = kTypeNumber; break;
                case xltypeStr: rec.Text = rec.Value.Text(); type = kTypeText; break;
                case xltypeNil: type = kTypeEmpty; break;
                case xltypeErr: rec.ErrorCode = rec.Value.Err(); break;
                case xltypeBool: rec.Bool = rec.Value.Bool(); type = kTypeLogical; break;
                default: rec.ErrorCode = kMissingCriterionError; break;  // a missing criterion
            }
            rec.ValueType = rec.ValueTypes = type;
        } else if (op >= 10 && op <= 12) {
            if (rec.Value.IsNil()) continue;
            rec.Text = rec.Value.ToText();
            rec.Value = CXlOper(std::wstring_view(rec.Text));
            rec.ColumnType = rec.ValueType = rec.ValueTypes = kTypeText;
        } else {
            TypeCriterionValue(rec, rec.Op, rec.ColumnType, rec.Negate || rec.AnyType);
        }
    }
}

void TypeCriterionValue(CriterionRecord& target, CriterionOp op, int columnType, bool marked) {
    CXlOper& v = target.Value;
    target.ValueTypes = 0;
    if (v.IsNil()) {
        target.ValueTypes = target.ValueType = kTypeEmpty;
        return;
    }
    const int code = OpCode(op);
    int types = 0, chosen = kTypeEmpty;
    const auto own = [&](int type) {
        types = type;
        if (columnType == type) chosen = type;
    };
    if ((code >= 10 && code <= 12) || (v.IsStr() && code != 6 && code != 7)) {
        target.Text = v.ToText();
        own(kTypeText);
    } else if (v.IsBool() || code == 6 || code == 7) {
        target.Bool = v.ToBool();
        own(kTypeLogical);
    } else if (v.IsNum()) {
        target.Number = v.Num();
        own(kTypeNumber);
    } else if (v.IsErr()) {
        target.ErrorCode = v.Err();
        own(kTypeError);
    }

    const bool further = (code >= 1 && code <= 5) || code == 8 || (code == 9 && marked);
    if (further && v.IsStr()) {
        if (target.Text.empty()) types |= kTypeEmpty;
        CXlOper number;
        const int rc = xll::XlCallExcel(number, xlfValue, {&v});
        const bool hasNumber = rc == xlretSuccess && number.IsNum();
        if (hasNumber) {
            target.Number = number.Num();
            types |= kTypeNumber;
            if (target.Number == 1 || target.Number == 0) {
                target.Bool = target.Number == 1;
                types |= kTypeLogical;
            }
        } else if (xll::EqualsNoCase(std::wstring_view(target.Text).substr(0, 4), L"true")) {
            target.Bool = true;
            types |= kTypeLogical;
        } else if (xll::EqualsNoCase(std::wstring_view(target.Text).substr(0, 5), L"false")) {
            target.Bool = false;
            types |= kTypeLogical;
        }
    }

    if (chosen == kTypeEmpty) {
        if ((columnType & types) != 0) {
            chosen = columnType;
        } else {
            for (int t : {kTypeLogical, kTypeNumber, kTypeText, kTypeEmpty, kTypeError}) {
                if ((types & t) != 0) {
                    chosen = t;
                    break;
                }
            }
        }
    }
    target.ValueTypes = types;
    target.ValueType = chosen;

    // The value itself takes the chosen reading.
    if (chosen == kTypeNumber && !v.IsNum()) v = CXlOper(v.ToNum());
    else if (chosen == kTypeText && !v.IsStr()) v = CXlOper(std::wstring_view(v.ToText()));
    else if (chosen == kTypeLogical && !v.IsBool()) v = CXlOper::Logical(v.ToBool());
}
