/*
 * Ties the add-in to its host's lifetime. On process attach it sets the title and builds the
 * function definitions. When Excel opens the add-in, it sets the C locale from the environment,
 * points the help file beside the .xll, records the main thread, Excel's version and the decimal
 * separator, and on Windows initialises COM. Closing undoes one COM initialisation. It also
 * exports a helper that VBA can call.
 */
#include "addin/app.h"

#include <clocale>

#include "toolkit/host.h"
#include "toolkit/platform.h"

#if defined(_WIN32)
#include <objbase.h>
#endif

COrvandelApp TheApp;
#if defined(_WIN32)
namespace {
// How many of the openings initialised COM on Excel's main thread; each
// closing gives one back.
int gComInitialised = 0;
}  // namespace
#endif
uint32_t MainThreadId = 0;
int ExcelVersion = 0;
xll::CXlOper DecimalSeparator;

int COrvandelApp::OnProcessAttach() {
    // If the base class fails, the function returns 0 before any definitions are built.
    if (!CXllApp::OnProcessAttach()) return 0;
    SetTitle(kAddinTitle);
    BuildFunctionDefinitions();
    return 1;
}

int COrvandelApp::OnProcessDetach() { return CXllApp::OnProcessDetach(); }

COrvandelApp::~COrvandelApp() { DestroyBase(); }

int COrvandelApp::OnXllOpen() {
    std::setlocale(LC_ALL, "");
    GetExcelApplication();
#if defined(_WIN32)
    SetHelpFile(XlGetXllDirectory() + L"\\Orvandel.chm");
    // S_FALSE also counts as success and also needs a matching CoUninitialize, so every successful
    // call is counted.
    if (SUCCEEDED(CoInitialize(nullptr))) ++gComInitialised;
#else
    SetHelpFile(XlGetXllDirectory() + L"/Orvandel.chm");
#endif
    MainThreadId = xll::platform::CurrentThreadId();
    ::ExcelVersion = CXllApp::ExcelVersion();
    xll::CXlOper separator;
    // If Excel's answer is missing or is not text, "." is used instead.
    if (xll::XlGetWorkspaceItem(2, separator) && separator.IsStr()) DecimalSeparator = separator;
    else DecimalSeparator = xll::CXlOper(L".");
    return 1;
}

int COrvandelApp::OnXllClose() {
#if defined(_WIN32)
    if (gComInitialised > 0) {
        --gComInitialised;
        CoUninitialize();
    }
#endif
    return 1;
}

// For VBA: shows the path and answers the file's Windows binary type, or -1.
XLL_EXPORT int XLL_CALL l64BitExe(const char* path) {
    try {
        // A null path is treated as empty text.
        std::string p = path ? path : "";
        xll::platform::ShowMessageBox(xll::platform::WideFromAnsi(p), L"Display String ByVal",
                                  xll::platform::kMbOk | xll::platform::kMbIconInformation);
        unsigned long type = 0;
        // A failed query or any exception gives -1, so no exception reaches VBA.
        return xll::platform::QueryBinaryType(p, type) ? static_cast<int>(type) : -1;
    } catch (...) {
        return -1;
    }
}
