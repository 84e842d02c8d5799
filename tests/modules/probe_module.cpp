// A small add-in for the module loader's tests: it registers a few functions
// through the callback it is handed, and each function reports what arrived
// (argument types, integers, texts, the order of forty arguments) so the
// tests can see how the host prepared the call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/xlcall.h"

namespace {

EXCEL12PROC gExcel = nullptr;
std::string gEvents;
int gFrees = 0;

// A length-prefixed text kept alive in `store`.
XLOPER12 Text(std::u16string& store, std::u16string_view s) {
    store.assign(1, static_cast<char16_t>(s.size()));
    store.append(s);
    XLOPER12 x{};
    x.xltype = xltypeStr;
    x.val.str = reinterpret_cast<XCHAR*>(store.data());
    return x;
}

void Register(const XLOPER12& path, std::u16string_view exportName, std::u16string_view type,
              std::u16string_view name) {
    std::u16string s1, s2, s3;
    XLOPER12 args[4] = {path, Text(s1, exportName), Text(s2, type), Text(s3, name)};
    LPXLOPER12 ptrs[4] = {&args[0], &args[1], &args[2], &args[3]};
    XLOPER12 id{};
    gExcel(xlfRegister, 4, ptrs, &id);
}

// The returned value of each function; one thread calls them.
XLOPER12 gResult{};
std::u16string gResultText;

LPXLOPER12 ReturnText(const std::string& s) {
    gResultText.assign(1, static_cast<char16_t>(s.size()));
    for (char c : s) gResultText.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    gResult.xltype = xltypeStr;
    gResult.val.str = reinterpret_cast<XCHAR*>(gResultText.data());
    return &gResult;
}

const char* TypeName(const XLOPER12* x) {
    if (!x) return "null";
    switch (x->xltype & xltypeMask) {
        case xltypeNum: return "num";
        case xltypeStr: return "str";
        case xltypeBool: return "bool";
        case xltypeRef: return "ref";
        case xltypeErr: return "err";
        case xltypeMulti: return "multi";
        case xltypeMissing: return "missing";
        case xltypeNil: return "nil";
        case xltypeSRef: return "sref";
        default: return "other";
    }
}

}  // namespace

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc) { gExcel = proc; }

XLL_EXPORT int XLL_CALL xlAutoOpen() {
    XLOPER12 path{};
    if (!gExcel || gExcel(xlGetName, 0, nullptr, &path) != xlretSuccess) return 0;
    Register(path, u"PROBE_KINDS", u"UQUQ$", u"PROBE.KINDS");
    Register(path, u"PROBE_INTTEXT", u"UJC%", u"PROBE.INTTEXT");
    Register(path, u"PROBE_FORTY", u"UQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", u"PROBE.FORTY");
    Register(path, u"PROBE_ALLOC", u"U", u"PROBE.ALLOC");
    Register(path, u"PROBE_ECHO", u"UU", u"PROBE.ECHO");
    LPXLOPER12 give[] = {&path};
    gExcel(xlFree, 1, give, nullptr);
    gEvents += "open,";
    return 1;
}

XLL_EXPORT int XLL_CALL xlAutoClose() {
    gEvents += "close,";
    return 1;
}

XLL_EXPORT int XLL_CALL xlAutoRemove() {
    gEvents += "remove,";
    return 1;
}

XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 x) {
    if (x && (x->xltype & xlbitDLLFree) && (x->xltype & xltypeMask) == xltypeMulti) {
        std::free(x->val.array.lparray);
        std::free(x);
        ++gFrees;
    }
}

XLL_EXPORT const char* XLL_CALL ProbeEvents() { return gEvents.c_str(); }
XLL_EXPORT int XLL_CALL ProbeFrees() { return gFrees; }

// The type of each argument, "num|ref|missing".
XLL_EXPORT LPXLOPER12 XLL_CALL PROBE_KINDS(LPXLOPER12 a, LPXLOPER12 b, LPXLOPER12 c) {
    return ReturnText(std::string(TypeName(a)) + "|" + TypeName(b) + "|" + TypeName(c));
}

XLL_EXPORT LPXLOPER12 XLL_CALL PROBE_INTTEXT(int32_t n, const XCHAR* text) {
    std::string t;
    for (const XCHAR* p = text; p && *p; ++p) t.push_back(static_cast<char>(*p));
    return ReturnText("j=" + std::to_string(n) + " t=" + t);
}

// Sum of (position x value) over the numeric arguments, and how many were omitted.
#define PROBE_P4(n) LPXLOPER12 a##n##0, LPXLOPER12 a##n##1, LPXLOPER12 a##n##2, LPXLOPER12 a##n##3
#define PROBE_A4(n) a##n##0, a##n##1, a##n##2, a##n##3
XLL_EXPORT LPXLOPER12 XLL_CALL PROBE_FORTY(PROBE_P4(0), PROBE_P4(1), PROBE_P4(2), PROBE_P4(3), PROBE_P4(4),
                                           PROBE_P4(5), PROBE_P4(6), PROBE_P4(7), PROBE_P4(8), PROBE_P4(9)) {
    LPXLOPER12 all[40] = {PROBE_A4(0), PROBE_A4(1), PROBE_A4(2), PROBE_A4(3), PROBE_A4(4),
                          PROBE_A4(5), PROBE_A4(6), PROBE_A4(7), PROBE_A4(8), PROBE_A4(9)};
    double sum = 0;
    int missing = 0;
    for (int i = 0; i < 40; ++i) {
        if ((all[i]->xltype & xltypeMask) == xltypeNum) sum += (i + 1) * all[i]->val.num;
        if ((all[i]->xltype & xltypeMask) == xltypeMissing) ++missing;
    }
    return ReturnText("sum=" + std::to_string(static_cast<long long>(sum)) + " missing=" + std::to_string(missing));
}

// A 2 x 1 array in the add-in's memory, given back through xlAutoFree12.
XLL_EXPORT LPXLOPER12 XLL_CALL PROBE_ALLOC() {
    auto* cells = static_cast<XLOPER12*>(std::calloc(2, sizeof(XLOPER12)));
    cells[0].xltype = xltypeNum;
    cells[0].val.num = 1.5;
    cells[1].xltype = xltypeBool;
    cells[1].val.xbool = 1;
    auto* x = static_cast<XLOPER12*>(std::calloc(1, sizeof(XLOPER12)));
    x->xltype = xltypeMulti | xlbitDLLFree;
    x->val.array.lparray = cells;
    x->val.array.rows = 2;
    x->val.array.columns = 1;
    return x;
}

// Answers its argument: a reference stays a reference.
XLL_EXPORT LPXLOPER12 XLL_CALL PROBE_ECHO(LPXLOPER12 a) { return a; }
