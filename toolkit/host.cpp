#include "toolkit/host.h"

#include <atomic>
#include <vector>

#include "toolkit/xloper.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace xll {

namespace {

std::atomic<EXCEL12PROC> gCallback{nullptr};

EXCEL12PROC FindCallback() {
    EXCEL12PROC p = gCallback.load(std::memory_order_acquire);
#if defined(_WIN32)
    if (!p) {
        // Excel exports its callback from the host process.
        p = reinterpret_cast<EXCEL12PROC>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "MdCallBack12")));
        if (p) gCallback.store(p, std::memory_order_release);
    }
#endif
    return p;
}

}  // namespace

EXCEL12PROC ExcelCallback() { return FindCallback(); }

void SetExcelCallback(EXCEL12PROC proc) { gCallback.store(proc, std::memory_order_release); }

int Excel12v(int xlfn, LPXLOPER12 result, int count, LPXLOPER12* opers) {
    EXCEL12PROC p = FindCallback();
    if (!p) return xlretFailed;
    return p(xlfn, count, opers, result);
}

int XlCallExcel(CXlOper& result, int xlfn, int count, const CXlOper* const* args) {
    LPXLOPER12 ptrs[255];
    if (count < 0 || count > 255) return xlretInvCount;
    for (int i = 0; i < count; ++i) ptrs[i] = const_cast<LPXLOPER12>(&args[i]->Raw());
    XLOPER12 out{};
    out.xltype = xltypeNil;
    int rc = Excel12v(xlfn, &out, count, ptrs);
    if (rc == xlretSuccess) result = CXlOper::FromExcelResult(out);
    return rc;
}

int XlCallExcel(CXlOper& result, int xlfn, std::initializer_list<const CXlOper*> args) {
    return XlCallExcel(result, xlfn, static_cast<int>(args.size()), args.begin());
}

bool XlCallSucceeded(int rc, const CXlOper& result) { return rc == xlretSuccess && !result.IsErr(); }

}  // namespace xll

// Excel hands the add-in its callback before anything else.
XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc) { xll::SetExcelCallback(proc); }
