// The toolkit's application object. The add-in derives one class from
// CXllApp and makes one static instance; the module's hooks (process attach
// and detach, xlAutoOpen, xlAutoClose, xlAutoRemove, the Add-in Manager)
// run its steps, and registration turns every function record into an
// xlfRegister call.
#pragma once

#include <string>
#include <vector>

#include "toolkit/records.h"
#include "toolkit/xloper.h"

namespace xll {

class CXllApp {
public:
    CXllApp();
    virtual ~CXllApp();
    CXllApp(const CXllApp&) = delete;
    CXllApp& operator=(const CXllApp&) = delete;

    // The application object, or null before it is built and after it is gone.
    static CXllApp* Instance();

    // ---- virtual operations, in the base class's order
    // Open step during xlAutoOpen; 0 stops the opening.
    virtual int OnXllOpen() { return 1; }
    // Process attach: records the add-in's file path; 0 fails the load.
    virtual int OnProcessAttach();
    virtual int OnProcessDetach() { return 1; }
    // Exception hook of the entry points: an exactly-CXlErrorException
    // becomes its Excel error, anything else "#ERROR: " and its message.
    virtual void OnException(CXlOper& result, const CXlRuntimeException& e);
    // Asked when functions failed to register: true keeps the add-in open.
    virtual bool ContinueAfterRegistrationFailure(const std::vector<std::wstring>& failedNames);
    // Step before OnXllOpen (no action).
    virtual int OnPreOpen() { return 1; }
    // Close step during xlAutoClose: undoes what OnXllOpen set up.
    virtual int OnXllClose() { return 1; }

    // ---- state and services
    void SetTitle(std::wstring title) { title_ = std::move(title); }
    const std::wstring& Title() const { return title_; }
    void SetHelpFile(std::wstring path) { helpFile_ = std::move(path); }
    const std::wstring& HelpFile() const { return helpFile_; }
    const std::wstring& XllPath() const { return xllPath_; }
    // The add-in's folder, without a trailing separator.
    std::wstring XlGetXllDirectory() const;
    int ExcelVersion() const { return excelVersion_; }
    // Opens the COM connection to Excel's Application object; false when
    // there is no Excel to connect to (the object-model queries then fail soft).
    bool GetExcelApplication();

    // Builds one definition per record of FunctionRecordList, in list order.
    int BuildFunctionDefinitions();
    const std::vector<FunctionDefinition>& Definitions() const { return definitions_; }

    // ---- hooks
    int AutoOpen();
    int AutoClose();
    int AutoRemove();
    // The base teardown the derived destructor runs.
    void DestroyBase();

private:
    bool RegisterOne(FunctionDefinition& def);
    int RegisterAll();
    void UnregisterAll();

    std::wstring title_ = L"Add-in";
    std::wstring helpFile_;
    std::wstring xllPath_;
    int excelVersion_ = 0;
    std::vector<FunctionDefinition> definitions_;
};

// The base exception hook's work, also used when no application object exists.
void DefaultExceptionResult(CXlOper& result, const CXlRuntimeException& e);

// Runs the application object's process-attach step once (at load on
// Windows; at the first hook on Linux, after every record is linked).
bool XllEnsureAttached();

// Item `index` (0-based) of GET.WORKSPACE(37), Excel's international
// settings; false when Excel does not answer.
bool XlGetWorkspaceItem(int index, CXlOper& item);

}  // namespace xll
