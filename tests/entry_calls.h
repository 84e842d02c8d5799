// Calling any entry point of value arguments the way Excel does: the given
// leading arguments, every later one omitted; and comparing what came back
// with a table of expected cells.
#pragma once

#include <array>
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
inline const Value kEmpty{};

inline Oper Num(double v) { return Oper::Num(v); }
inline Oper Str(const std::string& s) { return Oper::Str(standin::Utf16(s)); }
inline Oper Bool(bool v) { return Oper::Bool(v); }
inline Oper Err(int code) { return Oper::Err(code); }
inline Oper Arr(int rows, int cols, const std::vector<Value>& cells) { return Oper::Array(rows, cols, cells); }
inline Oper Row(const std::vector<Value>& cells) { return Oper::Array(1, static_cast<int>(cells.size()), cells); }
inline Oper Col(const std::vector<Value>& cells) { return Oper::Array(static_cast<int>(cells.size()), 1, cells); }

struct Result {
    bool array = false;  // came back as an array (not collapsed)
    Reading reading;
};

namespace detail {
template <class Fn, size_t... I>
LPXLOPER12 Expand(Fn fn, std::vector<Oper>& args, std::index_sequence<I...>) {
    return fn(args[I].get()...);
}
}  // namespace detail

// Calls `fn` (N value arguments) with `args`, the rest omitted.
template <class... P>
Result CallEntry(LPXLOPER12(XLL_CALL* fn)(P...), std::vector<Oper> args) {
    args.resize(sizeof...(P));  // a default Oper is an omitted argument
    LPXLOPER12 r = detail::Expand(fn, args, std::index_sequence_for<P...>{});
    Result out;
    out.array = (r->xltype & xltypeMask) == xltypeMulti;
    out.reading = testing_support::Take(r);
    return out;
}

inline std::string Show(const Value& v) {
    return standin::Utf8(standin::DisplayText(v)) + (v.kind == Kind::Empty ? "<empty>" : "");
}

inline std::string Show(const Reading& r) {
    std::string s = std::to_string(r.rows) + "x" + std::to_string(r.cols) + " {";
    for (size_t i = 0; i < r.cells.size(); ++i) s += (i ? (r.cols && i % r.cols == 0 ? ";" : ",") : "") + Show(r.cells[i]);
    return s + "}";
}

// The reading is rows x cols holding `want` row by row.
inline ::testing::AssertionResult IsTable(const Reading& r, int rows, int cols, const std::vector<Value>& want) {
    bool same = r.rows == rows && r.cols == cols && r.cells.size() == want.size();
    for (size_t i = 0; same && i < want.size(); ++i) same = testing_support::SameValue(r.cells[i], want[i]);
    if (same) return ::testing::AssertionSuccess();
    Reading w;
    w.rows = rows;
    w.cols = cols;
    w.cells = want;
    return ::testing::AssertionFailure() << "got " << Show(r) << ", want " << Show(w);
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
