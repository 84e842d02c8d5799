// The stand-in for Excel: workbooks and sheets, the calling cell of each
// thread, and the answers to every callback the add-in makes through
// Excel12 (references, coercion, sheet names, registration, workbook VBA
// functions, alerts, Excel's worksheet functions). One instance is active at
// a time; tests make a fresh one per case, so no state outlives a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "standin/grid.h"
#include "standin/oper.h"
#include "standin/sheet.h"
#include "toolkit/xlcall.h"

namespace standin {

// The most cells xlCoerce turns a reference into (16 whole columns); a larger
// one fails, as Excel fails a coercion it has no memory for.
inline constexpr int64_t kMaxCoercedCells = int64_t{1} << 24;

// One xlfRegister (or xlfUnregister) call as Excel received it.
struct Registration {
    std::vector<Reading> args;  // every argument, read as plain values
    double registerId = 0;      // the id Excel answered (0 when it failed)
    std::u16string Text(size_t i) const {
        return i < args.size() && !args[i].cells.empty() ? args[i].cells[0].text : std::u16string();
    }
};

struct MessageBoxCall {
    std::u16string text, caption;
    unsigned style = 0;
};

class Excel {
public:
    Excel();
    ~Excel();
    Excel(const Excel&) = delete;
    Excel& operator=(const Excel&) = delete;

    // The instance answering the callback (the latest one built, or the one
    // made current since).
    static Excel* Current();
    void MakeCurrent();
    // The function to hand to SetExcel12EntryPt.
    static int XLL_CALL Callback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result);

    // ------------------------------------------------ workbook model
    Sheet& AddSheet(const std::wstring& book, const std::wstring& name);
    Sheet* FindSheet(IDSHEET id);
    // By "[Book]Sheet", or by a sheet name alone.
    Sheet* FindSheet(const std::wstring& name);
    // Loads a CSV file into a new sheet, typing its fields as Excel would.
    Sheet& LoadCsv(const std::wstring& book, const std::wstring& name, const std::string& path);

    // A reference to an area of a sheet (0-based, inclusive).
    static Oper RefTo(const Sheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol);

    // ------------------------------------------------ the calling cell
    // Sets or clears the calling cell or range of the current thread.
    static void SetCaller(const Sheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol);
    static void ClearCaller();
    // Marks the current thread as a calculation thread (not Excel's main
    // thread): main-thread-only callbacks are refused from it.
    static void SetCalculationThread(bool on);
    // Runs `fn(i)` on `threads` calculation threads at once and waits.
    static void RunOnCalculationThreads(int threads, const std::function<void(int)>& fn);

    // ------------------------------------------------ settings
    int version = 16;
    std::u16string decimalSeparator = u".";
    std::wstring addinPath;                // what xlGetName answers
    FunctionContext functionContext;       // e.g. DATEVALUE's current year
    bool functionWizardOpen = false;
    intptr_t mainWindow = 0;               // what xlGetHwnd answers (0: it fails)

    // ------------------------------------------------ recorded calls
    std::vector<Registration> Registrations() const;
    // The latest registration of worksheet name `name` (letter case ignored),
    // or null; found without copying the recorded ones, from any thread.
    std::shared_ptr<const Registration> FindRegistration(std::u16string_view name) const;
    std::vector<Registration> Unregistrations() const;
    // The registrations whose ids no xlfUnregister has given back since: the
    // functions registered now.
    std::vector<Registration> Registered() const;
    std::vector<std::u16string> Alerts() const;
    std::vector<MessageBoxCall> MessageBoxes() const;
    int VolatileCalls() const { return volatileCalls_.load(); }
    int UsedRowQueries() const { return usedRowQueries_.load(); }
    // The answer the next message boxes give (IDYES 6, IDNO 7, IDOK 1).
    void SetMessageBoxAnswer(int answer) { messageBoxAnswer_ = answer; }
    // Workbook VBA functions reached through xlUDF: one answering a single
    // value, or one answering an array (any size, 1 x 1 included).
    void DefineUdf(const std::string& name, std::function<Value(const std::vector<Reading>&)> fn);
    void DefineArrayUdf(const std::string& name, std::function<Reading(const std::vector<Reading>&)> fn);

    // ------------------------------------------------ failure injection
    // Makes calls of function `xlfn` answer `rc` (xlretFailed by default);
    // with `onlyArgument` set, only xlfRegister calls naming that export.
    void FailFunction(int xlfn, int rc = xlretFailed, std::u16string onlyArgument = u"");
    void ClearFailures();

    // Answers one callback (Callback dispatches here).
    int Call(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result);

private:
    struct Failure {
        int xlfn, rc;
        std::u16string argument;
    };
    int Fail(int xlfn, int count, LPXLOPER12* opers) const;
    int Coerce(int count, LPXLOPER12* opers, LPXLOPER12 result);
    int CallWorksheetFunction(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result);
    const Sheet* SheetOf(const XLOPER12& ref) const;

    mutable std::mutex mutex_;  // guards the recorded calls and settings changed at run time
    mutable std::shared_mutex sheetsMutex_;  // the sheet list: read by every reference callback
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<Registration> registrations_, unregistrations_;
    // The latest registration of each worksheet name, by its folded form.
    std::unordered_map<std::u16string, std::shared_ptr<const Registration>> registeredByName_;
    std::vector<std::u16string> alerts_;
    std::vector<MessageBoxCall> messageBoxes_;
    struct Udf {
        std::function<Reading(const std::vector<Reading>&)> fn;
        bool array;  // answers an array, even of one cell
    };
    std::map<std::string, Udf> udfs_;
    std::vector<Failure> failures_;
    std::atomic<bool> anyFailure_{false};
    std::atomic<int> volatileCalls_{0};
    std::atomic<int> usedRowQueries_{0};
    int messageBoxAnswer_ = 6;
    double nextRegisterId_ = 1000;
    Excel* previous_ = nullptr;
};

// Memory the stand-in hands out in callback results, given back with xlFree.
void FreeExcelMemory(XLOPER12& v);
// Fills `out` with a stand-in-owned copy of a value.
void PutValue(const Value& v, XLOPER12& out);

}  // namespace standin
