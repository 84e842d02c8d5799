// Windows: the host's own Excel windows, so that an add-in finds this Excel's
// object model the way it finds a real Excel's. xlGetHwnd answers the main
// window (class XLMAIN); inside it the desk (XLDESK) holds one workbook
// window (EXCEL7), which hands out, when asked for its native object model,
// a small automation model over the host's sheets:
//   Window.Application.Workbooks(book).Worksheets(sheet).UsedRange.Row
//   ... .UsedRange.Rows.Count
// The model reads the sheets when asked, so a sheet that grows answers its
// new used range. It is asked on the thread that made the windows.
#pragma once

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace standin {
class Excel;
}

namespace xlhost {

// Makes the windows for `excel` and has it answer xlGetHwnd with the main
// window; null (and xlGetHwnd keeps failing) when no window can be made
// (or another's windows of these classes are open in this process).
HWND OpenExcelWindows(standin::Excel& excel);
// Destroys them; xlGetHwnd fails again.
void CloseExcelWindows(standin::Excel& excel, HWND main);

// The windows of `excel` while alive.
class ExcelWindows {
public:
    explicit ExcelWindows(standin::Excel& excel) : excel_(excel), main_(OpenExcelWindows(excel)) {}
    ~ExcelWindows() { CloseExcelWindows(excel_, main_); }
    ExcelWindows(const ExcelWindows&) = delete;
    ExcelWindows& operator=(const ExcelWindows&) = delete;
    HWND Main() const { return main_; }

private:
    standin::Excel& excel_;
    HWND main_;
};

}  // namespace xlhost

#endif
