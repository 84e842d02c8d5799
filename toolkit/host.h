// Calls into Excel: the Excel12 callback the host hands over, and
// XlCallExcel, which calls an Excel function by number.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "toolkit/xlcall.h"

namespace xll {

class CXlOper;

// Excel's callback: set by SetExcel12EntryPt or, on Windows, found as the
// host process's MdCallBack12. Null when no host is connected.
EXCEL12PROC ExcelCallback();
void SetExcelCallback(EXCEL12PROC proc);

// Raw call: Excel12v. Without a host answers xlretFailed.
int Excel12v(int xlfn, LPXLOPER12 result, int count, LPXLOPER12* opers);

// Calls Excel function `xlfn` with the arguments and fills `result` (which
// then holds Excel's memory until it is freed). Returns Excel's return code;
// on failure `result` is left unchanged.
int XlCallExcel(CXlOper& result, int xlfn, std::initializer_list<const CXlOper*> args);
int XlCallExcel(CXlOper& result, int xlfn, int count, const CXlOper* const* args);

// Excel's MATCH and VLOOKUP refuse a text key longer than this many UTF-16
// units (#VALUE!): a longer key must be searched without them.
inline constexpr size_t kExcelLookupTextLimit = 255;

// True when the call succeeded and did not answer an error value.
bool XlCallSucceeded(int rc, const CXlOper& result);

}  // namespace xll
