// Excel's object model as the add-in reaches it on Windows: the Application
// object of the Excel process that loaded the add-in, found from that
// Excel's main window, and a sheet's used range read from it.
//
// Excel's main window (XLMAIN) holds the desk window (XLDESK), which holds
// one window per open workbook window (EXCEL7). The native object model of a
// workbook window is its Window object, whose Application is the running
// Excel of this very process; asking the running-object table instead would
// find whichever Excel registered first.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <string>

namespace xll::platform {

// The locale told to Excel's automation interface: English (United States),
// as VBA tells it, so that calls work whatever the user's locale and
// whether or not an Office language pack for it is installed.
constexpr LCID kExcelAutomationLcid = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// The first workbook window (class "EXCEL7") inside `excelMain`, or null.
HWND FindWorkbookWindow(HWND excelMain);

// The Application object of the Excel whose main window is `excelMain`, with
// a reference the caller releases; null when it cannot be had.
IDispatch* ExcelApplicationFromWindow(HWND excelMain);

// First used row (1-based) and used-row count of sheet `sheet` of workbook
// `book` in the Excel whose main window is `excelMain`; false when any step
// fails (every object is released on every path).
bool QueryUsedRowsInWindow(HWND excelMain, const std::wstring& book, const std::wstring& sheet, int& firstRow,
                           int& rowCount);

}  // namespace xll::platform

#endif
