// What the add-in needs of the operating system and of Excel outside the C
// API: thread ids, the module's own path, a message box, the Function
// Arguments dialog's presence and a sheet's used range from Excel's object
// model. On Windows these are the system's own services and Excel's COM
// interface; on Linux, where neither exists, the host answers them through
// its Excel callback under private function numbers (below).
#pragma once

#include <cstdint>
#include <string>

namespace xll::platform {

// Message box styles and answers (the Windows values).
enum : unsigned {
    kMbOk = 0x0,
    kMbYesNo = 0x4,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdYes = 6, kIdNo = 7 };

uint32_t CurrentThreadId();

// Full path of the add-in file that holds this code.
std::wstring ModulePath();

// Shows a message box and answers the button pressed.
int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style);

// True while Excel's Function Arguments dialog is open.
bool IsFunctionWizardOpen();

// First used row (1-based) and used-row count of a sheet named "[Book]Sheet",
// from Excel's object model; false when it cannot be asked.
bool QueryUsedRows(const std::wstring& bookSheet, int& firstRow, int& rowCount);

// A narrow text as VBA hands it to a C export (in the user's ANSI code page
// on Windows; read as Latin-1 elsewhere), widened.
std::wstring WideFromAnsi(const std::string& text);

// Executable type of a file as Windows reports it; false when it reports none.
bool QueryBinaryType(const std::string& path, unsigned long& type);

}  // namespace xll::platform

// Private function numbers through which a Linux host answers the services
// above. Excel never uses them.
enum : int {
    xlPrivateIsFunctionWizardOpen = 0x3F01,  // () -> logical
    xlPrivateMessageBox = 0x3F02,            // (text, caption, style) -> number
    xlPrivateUsedRows = 0x3F03,              // ("[Book]Sheet") -> {first row, row count}
};
