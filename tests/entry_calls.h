// Calling an entry point of any arity the way Excel does: the leading
// arguments given, the rest omitted; and what the returned value shows, as a
// short text ("4", "#N/A", "{2;3;4}", "{a,1;b,2}").
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "addin/app.h"
#include "memory/stores.h"
#include "support.h"
#include "toolkit/platform.h"

namespace entry_calls {

using standin::Kind;
using standin::Oper;
using standin::Reading;
using standin::Value;
using testing_support::SameValue;

inline Value N(double v) { return Value::Number(v); }
inline Value T(const std::string& s) { return Value::Text(standin::Utf16(s)); }
inline Value B(bool v) { return Value::Bool(v); }
inline Value E(int code) { return Value::Error(code); }
inline Value Empty() { return Value{}; }
inline Oper Num(double v) { return Oper::Num(v); }
inline Oper Str(const std::string& s) { return Oper::Str(standin::Utf16(s)); }
inline Oper Bool(bool v) { return Oper::Bool(v); }
inline Oper Err(int code) { return Oper::Err(code); }
inline Oper Grid(int rows, int cols, const std::vector<Value>& cells) { return Oper::Array(rows, cols, cells); }
inline Oper Column(const std::vector<Value>& cells) { return Oper::Array(static_cast<int>(cells.size()), 1, cells); }
inline Oper Row(const std::vector<Value>& cells) { return Oper::Array(1, static_cast<int>(cells.size()), cells); }

namespace detail {
template <class Fn, size_t... I>
LPXLOPER12 CallWith(Fn fn, std::vector<Oper>& a, std::index_sequence<I...>) {
    return fn(a[I].get()...);
}
}  // namespace detail

// The raw value an entry point returns (its memory still to be given back).
template <class... P>
LPXLOPER12 CallRaw(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    args.resize(sizeof...(P));  // the rest omitted
    thread_local std::vector<Oper> keep;  // the arguments outlive the call
    keep = std::move(args);
    return detail::CallWith(fn, keep, std::index_sequence_for<P...>{});
}

template <class... P>
Reading CallRead(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    return testing_support::Take(CallRaw(fn, std::move(args)));
}

inline std::string ShowValue(const Value& v) { return standin::Utf8(standin::DisplayText(v)); }

// A single value as it shows; an array as {a,b;c,d} (rows by ";").
inline std::string Show(const Reading& r) {
    if (r.rows == 1 && r.cols == 1 && r.cells.size() == 1) return ShowValue(r.cells[0]);
    std::string s = "{";
    for (int i = 0; i < r.rows; ++i)
        for (int j = 0; j < r.cols; ++j) s += (i || j ? (j ? "," : ";") : "") + ShowValue(r.at(i, j));
    return s + "}";
}

template <class... P>
std::string Call(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    return Show(CallRead(fn, std::move(args)));
}

// ------------------------------------------------------------- tables of cells

inline const Value kEmpty{};
inline const Oper kOmitted{};  // an omitted argument
inline Oper Arr(int rows, int cols, const std::vector<Value>& cells) { return Oper::Array(rows, cols, cells); }
inline Oper Col(const std::vector<Value>& cells) { return Column(cells); }

struct Result {
    bool array = false;  // came back as an array (not collapsed)
    Reading reading;
};

// Calls `fn` with `args`, the rest omitted, noting whether an array came back.
template <class... P>
Result CallEntry(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    LPXLOPER12 r = CallRaw(fn, std::move(args));
    Result out;
    out.array = (r->xltype & xltypeMask) == xltypeMulti;
    out.reading = testing_support::Take(r);
    return out;
}

// The reading is rows x cols holding `want` row by row.
inline ::testing::AssertionResult IsTable(const Reading& r, int rows, int cols, const std::vector<Value>& want) {
    bool same = r.rows == rows && r.cols == cols && r.cells.size() == want.size();
    for (size_t i = 0; same && i < want.size(); ++i) same = SameValue(r.cells[i], want[i]);
    if (same) return ::testing::AssertionSuccess();
    Reading w;
    w.rows = rows;
    w.cols = cols;
    w.cells = want;
    return ::testing::AssertionFailure() << "got " << r.rows << "x" << r.cols << " " << Show(r) << ", want " << rows
                                         << "x" << cols << " " << Show(w);
}
inline ::testing::AssertionResult IsSingle(const Reading& r, const Value& v) { return IsTable(r, 1, 1, {v}); }

// Numbers within `tolerance` of `want` (row by row).
inline ::testing::AssertionResult IsNear(const Reading& r, int rows, int cols, const std::vector<double>& want,
                                         double tolerance = 1e-12) {
    bool same = r.rows == rows && r.cols == cols && r.cells.size() == want.size();
    for (size_t i = 0; same && i < want.size(); ++i)
        same = r.cells[i].kind == Kind::Num && std::abs(r.cells[i].num - want[i]) <= tolerance;
    if (same) return ::testing::AssertionSuccess();
    std::string w;
    for (double d : want) w += std::to_string(d) + " ";
    return ::testing::AssertionFailure() << "got " << Show(r) << ", want " << rows << "x" << cols << " " << w;
}

// Two sheets of Book1.xlsx, Data and Calc, the calling cell Calc!G5, and no
// remembered positions: the setting of the lookup tests.
class LookupSheetTest : public testing_support::AddinTest {
protected:
    LookupSheetTest() {
        DestroyStore(RowIDStringStore);
        DestroyStore(RowIDLongStore);
        DestroyStore(ColIDLongStore);
        data = &excel.AddSheet(L"Book1.xlsx", L"Data");
        calc = &excel.AddSheet(L"Book1.xlsx", L"Calc");
        standin::Excel::SetCaller(*calc, 4, 6, 4, 6);  // G5
    }
    // Writes `cells` (row-major, `cols` wide) on Data with its top-left at (row, col).
    void Put(int row, int col, int cols, const std::vector<Value>& cells) {
        for (size_t i = 0; i < cells.size(); ++i)
            data->Set(row + static_cast<int>(i) / cols, col + static_cast<int>(i) % cols, cells[i]);
    }
    Oper Ref(int r1, int c1, int r2, int c2) { return standin::Excel::RefTo(*data, r1, c1, r2, c2); }
    standin::Sheet* data;
    standin::Sheet* calc;
};

// While alive, this thread is Excel's main thread under Excel 16 with an
// empty used-row cache, so tall references are cut to their sheet's used rows.
class MainThreadScope {
public:
    MainThreadScope() : main_(MainThreadId), version_(ExcelVersion) {
        MainThreadId = xll::platform::CurrentThreadId();
        ExcelVersion = 16;
        DestroyStore(UsedTopBottomCache);
    }
    ~MainThreadScope() {
        DestroyStore(UsedTopBottomCache);
        MainThreadId = main_;
        ExcelVersion = version_;
    }
    MainThreadScope(const MainThreadScope&) = delete;
    MainThreadScope& operator=(const MainThreadScope&) = delete;

private:
    uint32_t main_;
    int version_;
};

}  // namespace entry_calls
