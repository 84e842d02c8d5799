// Shared test fixture: a fresh stand-in for Excel per test, connected to the
// add-in as Excel connects, and helpers that read a returned value and give
// its memory back the way Excel does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "standin/excel.h"
#include "standin/oper.h"
#include "toolkit/records.h"
#include "toolkit/xlcall.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p);
XLL_EXPORT void XLL_CALL xlAutoFree(LPXLOPER p);

namespace testing_support {

using standin::Kind;
using standin::Oper;
using standin::Reading;
using standin::Value;

class AddinTest : public ::testing::Test {
protected:
    AddinTest() { SetExcel12EntryPt(&standin::Excel::Callback); }
    ~AddinTest() override { standin::Excel::ClearCaller(); }
    standin::Excel excel;
};

// Reads what an entry point returned, then frees it as Excel does.
inline Reading Take(LPXLOPER12 r) {
    Reading x = standin::Read(*r);
    if (r->xltype & xlbitDLLFree) xlAutoFree12(r);
    return x;
}

inline std::u16string U(const std::string& s) { return standin::Utf16(s); }

// The registration record of a worksheet function, by the name Excel shows
// ("AMATCH2") or by its export ("AMATCH2_12"); nullptr when there is none.
inline const xll::FunctionRecord* RecordNamed(std::wstring_view name) {
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next)
        if (r->FunctionName && name == r->FunctionName) return r;
    return nullptr;
}
inline const xll::FunctionRecord* RecordExported(std::string_view export12) {
    for (const xll::FunctionRecord* r = xll::FunctionRecordList; r; r = r->Next)
        if (r->Xloper12Name && export12 == r->Xloper12Name) return r;
    return nullptr;
}

// The single value of a 1 x 1 reading.
inline const Value& Single(const Reading& r) {
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.cols, 1);
    return r.cells.at(0);
}

// Two plain values are the same kind holding the same value.
inline bool SameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::Num: return a.num == b.num;
        case Kind::Text: return a.text == b.text;
        case Kind::Bool: return a.b == b.b;
        case Kind::Err: return a.err == b.err;
        default: return true;
    }
}

// The cells of a reading as Excel shows them, cells joined by "," and rows
// by "/": "1,2/3,4".
inline std::string ShowCells(const Reading& r) {
    std::string out;
    for (int i = 0; i < r.rows; ++i) {
        if (i) out += "/";
        for (int j = 0; j < r.cols; ++j) out += (j ? "," : "") + standin::Utf8(standin::DisplayText(r.at(i, j)));
    }
    return out;
}

inline bool IsError(const Value& v, int code) { return v.kind == Kind::Err && v.err == code; }
inline bool IsText(const Value& v, const std::string& text) { return v.kind == Kind::Text && v.text == U(text); }
inline bool IsNumber(const Value& v, double n) { return v.kind == Kind::Num && v.num == n; }

}  // namespace testing_support
