#include "filter/criteria_match.h"

#include <algorithm>
#include <boost/math/special_functions/relative_difference.hpp>
#include <cmath>
#include <limits>

#include "addin/collation.h"
#include "filter/criteria_parse.h"
#include "toolkit/char_classes.h"
#include "toolkit/exceptions.h"
#include "toolkit/per_thread.h"
#include "toolkit/text.h"

namespace {


// A UTF-16 text as a wide string view: itself where wide texts are UTF-16,
// else converted into `buffer`.
std::wstring_view WideView(xll::XStringView text, std::wstring& buffer) {
#if defined(_WIN32)
    (void)buffer;
    return std::wstring_view(text.data(), text.size());
#else
    xll::WideFromXCharsInto(text.data(), text.size(), buffer);
    return buffer;
#endif
}

std::basic_string<XCHAR> Utf16Of(std::wstring_view text) {
    const std::u16string units = xll::XCharsFromWide(text);
    return std::basic_string<XCHAR>(reinterpret_cast<const XCHAR*>(units.data()), units.size());
}

// The criterion text in UTF-16: prepared once per call, or converted now.
int CompareTexts(xll::XStringView cell, const CriterionRecord& record) {
    if (record.Prepared) return CollateCompareUtf16(cell, record.Prepared->text, true);
    return CollateCompareUtf16(cell, Utf16Of(record.Text), true);
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// A number's text, written for a pattern test, in a buffer per thread.
constinit xll::PerThread<std::wstring> tSubjectText;

// The subject of a wildcard or regular-expression test: a text cell's text,
// a number written with six decimals; false for any other cell.
bool PatternSubject(const XLOPER12& cell, std::wstring& buffer, std::wstring_view& subject) {
    switch (cell.xltype & xltypeMask) {
        case xltypeStr: subject = WideView(xll::StrViewOf(cell), buffer); return true;
        case xltypeNum:
            buffer = xll::NumberToFixedText(cell.val.num);
            subject = buffer;
            return true;
        default: return false;
    }
}

bool MatchLike(const CriterionRecord& record, const XLOPER12& cell) {
    const int type = CriterionTypeOf(cell);
    if (type == kTypeText && record.Prepared && record.Prepared->wildcard)
        return record.Prepared->wildcard->MatchesUtf16(xll::StrViewOf(cell));
    std::wstring_view subject;
    if (!PatternSubject(cell, *tSubjectText, subject)) return false;
    if (record.Prepared && record.Prepared->wildcard) return record.Prepared->wildcard->Matches(subject);
    return MatchWildcard(subject, record.Text, false);
}

// A pattern that does not compile matches nothing; a test that exceeds the
// call's work budget has no answer, and the call answers #VALUE!.
bool MatchRegex(const CriterionRecord& record, const XLOPER12& cell) {
    RegexBudget ownBudget;
    const Regex unprepared = record.Prepared ? Regex() : CompileRegex(record.Text, false);
    const Regex& re = record.Prepared ? record.Prepared->regex : unprepared;
    RegexBudget& budget = record.Prepared ? record.Prepared->regexBudget : ownBudget;
    if (!re.Valid()) return false;
    RegexOutcome outcome;
    if (CriterionTypeOf(cell) == kTypeText) {
        outcome = re.FullMatch(xll::StrViewOf(cell), budget);
    } else {
        std::wstring_view subject;
        if (!PatternSubject(cell, *tSubjectText, subject)) return false;
        outcome = re.FullMatch(subject, budget);
    }
    if (outcome == RegexOutcome::TooCostly) throw xll::CXlErrorException(xlerrValue);
    return outcome == RegexOutcome::Match;
}

// Not empty, and nothing left once white space is trimmed. A surrogate is
// never white space, so the text is read unit by unit.
bool IsBlankText(xll::XStringView text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](XCHAR c) { return unicode::IsWhiteSpace(c); });
}

}  // namespace

bool criteria_detail::WithinFiveEpsilons(double a, double b) { return boost::math::epsilon_difference(a, b) < 5; }

void PrepareCriterionMatching(CriterionRecord& record) {
    auto cache = std::make_shared<CriterionMatchCache>();
    cache->text = Utf16Of(record.Text);
    const bool patternValue = record.ValueType == kTypeText && record.ValueTypes != kTypeEmpty;
    if ((record.Op == CriterionOp::Like || record.Op == CriterionOp::NotLike) && patternValue)
        cache->wildcard.emplace(record.Text, false);
    if (record.Op == CriterionOp::RegexMatch && patternValue) cache->regex = CompileRegex(record.Text, false);
    if (IsListOp(record.Op)) {
        const int count = record.Value.Rows();
        cache->elements.resize(static_cast<size_t>(count));
        for (int e = 0; e < count; ++e) {
            CriterionRecord& element = cache->elements[static_cast<size_t>(e)];
            element.Kind = record.Kind;
            element.Column = record.Column;
            element.RowOffset = record.RowOffset;
            element.Op = static_cast<CriterionOp>(record.Value.Cell(e, 0).ToInt());
            element.Value = xll::CXlOper(xll::CXlOper::FromArg12(&record.Value.Cell(e, 1).Raw()));  // an owned copy
            element.Negate = record.Value.Cell(e, 2).Bool();
            element.AnyType = record.Value.Cell(e, 3).Bool();
            element.ColumnType = record.ColumnType;
            TypeCriterionValue(element, element.Op, record.ColumnType, element.Negate || element.AnyType);
            PrepareCriterionMatching(element);
        }
        // Plain texts: equal to a cell only when it is a text of the same
        // collation; found by bisection instead of one comparison each.
        const auto plainText = [](const CriterionRecord& e) {
            return e.Op == CriterionOp::EqualValue && !e.Negate && !e.AnyType && e.ValueType == kTypeText &&
                   e.ValueTypes == kTypeText;
        };
        for (const CriterionRecord& e : cache->elements)
            if (plainText(e)) cache->sortedTexts.push_back(e.Prepared->text);
        std::erase_if(cache->elements, plainText);
        std::sort(cache->sortedTexts.begin(), cache->sortedTexts.end(),
                  [](const auto& a, const auto& b) { return CollateCompareUtf16(a, b, true) < 0; });
    }
    record.Prepared = std::move(cache);
}

int CompareCellWithCriterion(const XLOPER12& cell, const CriterionRecord& record, int order) {
    const int e = CriterionTypeOf(cell);
    const int m = record.AdmittedMask();
    int c = 0;
    if ((e & m) == 0) {
        if (e == kTypeEmpty) return 1;
        if (m == kTypeEmpty) return -1;
        c = e > m ? 1 : -1;
    } else {
        switch (e) {
            case kTypeNumber: c = CompareCriterionNumbers(cell.val.num, record.Number); break;
            case kTypeText: c = Sign(CompareTexts(xll::StrViewOf(cell), record)); break;
            case kTypeLogical: {
                const bool v = cell.val.xbool != 0;
                c = v == record.Bool ? 0 : record.Bool ? -1 : 1;
                break;
            }
            case kTypeError:
                c = cell.val.err == record.ErrorCode ? 0 : cell.val.err < record.ErrorCode ? -1 : 1;
                break;
            default: c = 0; break;
        }
    }
    return order < 0 ? -c : c;
}

bool MatchCriterionCell(const CriterionRecord& record, const XLOPER12& cell, CriterionOp op, int columnType,
                        int valueType) {
    const int e = CriterionTypeOf(cell);
    bool match = false;
    switch (op) {
        case CriterionOp::IsError: match = e == kTypeError; break;
        case CriterionOp::IsText: match = e == kTypeText; break;
        case CriterionOp::IsNumber: match = e == kTypeNumber; break;
        case CriterionOp::IsLogical: match = e == kTypeLogical; break;
        case CriterionOp::IsEmpty: match = e == kTypeEmpty; break;
        case CriterionOp::SameTypeAsColumn: match = e == columnType; break;
        case CriterionOp::IsBlankText: match = e == kTypeText && IsBlankText(xll::StrViewOf(cell)); break;
        case CriterionOp::IsZeroLengthText: match = e == kTypeText && xll::StrViewOf(cell).empty(); break;
        case CriterionOp::LessOrEqual:
        case CriterionOp::GreaterOrEqual:
        case CriterionOp::Less:
        case CriterionOp::Greater:
        case CriterionOp::Equal:
        case CriterionOp::IsTrue:
        case CriterionOp::IsFalse:
        case CriterionOp::NotEqual:
        case CriterionOp::EqualValue: {
            match = ComparisonHolds(op, CompareCellWithCriterion(cell, record, 0));
            break;
        }
        case CriterionOp::Like:
        case CriterionOp::NotLike:
            if (record.ValueTypes == kTypeEmpty) match = (e == kTypeEmpty) == (op == CriterionOp::Like);
            else if (valueType == kTypeText && (e == kTypeText || e == kTypeNumber))
                match = MatchLike(record, cell) == (op == CriterionOp::Like);
            break;
        case CriterionOp::RegexMatch:
            if (record.ValueTypes == kTypeEmpty) match = e == kTypeEmpty;
            else if (valueType == kTypeText) match = MatchRegex(record, cell);
            break;
        default: break;  // lists are tested by the list rule; OR markers never
    }
    return record.Negate ? !match : match;
}

bool MatchListCriterion(const CriterionRecord& record, const XLOPER12& cell) {
    const bool notIn = record.Op == CriterionOp::NotInList;
    const auto test = [&](const CriterionRecord& element) {
        return MatchCriterionCell(element, cell, element.Op, element.ColumnType, element.ValueType);
    };
    if (record.Prepared) {
        const auto& texts = record.Prepared->sortedTexts;
        if (!texts.empty() && CriterionTypeOf(cell) == kTypeText) {
            const xll::XStringView text = xll::StrViewOf(cell);
            const auto at = std::lower_bound(texts.begin(), texts.end(), text, [](const auto& element, xll::XStringView t) {
                return CollateCompareUtf16(element, t, true) < 0;
            });
            if (at != texts.end() && CollateCompareUtf16(*at, text, true) == 0) return !notIn;
        }
        for (const CriterionRecord& element : record.Prepared->elements)
            if (test(element)) return !notIn;
        return notIn;
    }
    CriterionRecord prepared = record;  // not prepared for this call yet: type the elements now
    PrepareCriterionMatching(prepared);
    return MatchListCriterion(prepared, cell);
}

bool CriterionMatches(const CriterionRecord& record, const XLOPER12& cell) {
    // The usual cell of a scan, a number under a comparison that admits
    // numbers, answered without the general dispatch (same answer).
    if ((cell.xltype & xltypeMask) == xltypeNum && IsComparisonOp(record.Op) &&
        (record.AdmittedMask() & kTypeNumber) != 0) {
        const bool match = ComparisonHolds(record.Op, CompareCriterionNumbers(cell.val.num, record.Number));
        return record.Negate ? !match : match;
    }
    if (IsListOp(record.Op)) return MatchListCriterion(record, cell);
    return MatchCriterionCell(record, cell, record.Op, record.ColumnType, record.ValueType);
}
