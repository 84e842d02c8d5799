/*
 * Runs the add-in's lifecycle around one application object. The constructor publishes the
 * instance, XllEnsureAttached runs its process-attach step once, and AutoOpen reads Excel's
 * version and the add-in's name, runs the open steps, picks a help file and registers functions.
 * BuildFunctionDefinitions must run before AutoOpen registers anything: it links the toolkit's
 * ribbon command into FunctionRecordList and copies every record into definitions_. RegisterOne
 * turns each definition into an xlfRegister argument list, and UnregisterAll gives the held ids
 * back. Entry-point exceptions become result values through DefaultExceptionResult.
 */
#include "toolkit/xllapp.h"

#include <mutex>
#include <typeinfo>

#include "toolkit/host.h"
#include "toolkit/platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace xll {

namespace {

// The published application object. The constructor sets it, and only DestroyBase of that same
// object clears it, so a later object wins and an older one's teardown leaves it alone.
CXllApp* gApp = nullptr;

// The toolkit's own command, linked after the add-in's records.
FunctionRecord gRibbonRecord = [] {
    // Value-initialized, so Next starts null; BuildFunctionDefinitions tests that to link the
    // record at most once.
    FunctionRecord r{};
    r.Xloper4Name = "RibbonCallback_4";
    r.Xloper12Name = "RibbonCallback_12";
    r.Xloper4Type = nullptr;  // like every record, no old-form registration
    r.Xloper12Type = "J";
    r.FunctionName = L"RibbonCallback";
    r.ArgumentNames = L"";
    r.MacroType = 2;
    r.Category = L"14";
    r.ShortcutText = "";
    r.FunctionHelp = L"";
    r.ArgumentHelps = L"\0";
    r.WizardDescriptor = L"";
    return r;
}();

// True only for a non-empty run of ASCII digits. RegisterOne uses it to pass a category such as
// L"14" as the number 14.0; anything else, including a signed or decimal text, goes as text.
bool IsNumberText(const std::wstring& s) {
    if (s.empty()) return false;
    for (wchar_t c : s)
        if (c < L'0' || c > L'9') return false;
    return true;
}

// Replaces successive %s markers, left to right, with args. Surplus args are ignored once no
// marker remains, and surplus markers stay as written. The search resumes after the inserted text,
// so a %s inside an argument is never taken as a marker. Example: "a%sb%s" with {"X"} gives
// "aXb%s".
std::wstring FillPercentS(std::wstring pattern, std::initializer_list<std::wstring_view> args) {
    size_t at = 0;
    for (std::wstring_view a : args) {
        at = pattern.find(L"%s", at);
        if (at == std::wstring::npos) break;
        pattern.replace(at, 2, a);
        at += a.size();
    }
    return pattern;
}

}  // namespace

// Each construction replaces the published instance, so Instance answers the last object built.
CXllApp::CXllApp() { gApp = this; }

// DestroyBase only clears the pointer when it still names this object, so a derived destructor
// calling it first makes this second call harmless.
CXllApp::~CXllApp() { DestroyBase(); }

void CXllApp::DestroyBase() {
    if (gApp == this) gApp = nullptr;
}

CXllApp* CXllApp::Instance() { return gApp; }

// Takes the module's own file path; AutoOpen later replaces it with the name Excel reports, when
// that answer is non-empty text. This base step always reports success.
int CXllApp::OnProcessAttach() {
    xllPath_ = platform::ModulePath();
    return 1;
}

void CXllApp::OnException(CXlOper& result, const CXlRuntimeException& e) { DefaultExceptionResult(result, e); }

// The typeid test matches only the exact CXlErrorException type, so a class derived from it falls
// through to the text form. Example: a message "bad input" gives the text "#ERROR: bad input".
void DefaultExceptionResult(CXlOper& result, const CXlRuntimeException& e) {
    if (typeid(e) == typeid(CXlErrorException)) {
        result.SetErr(static_cast<const CXlErrorException&>(e).ErrorCode());
        return;
    }
    result.SetText(FormatMessageText(L"#ERROR: {0}", {e.Message()}));
}

// Each failed name is put on its own line under the heading. Only a Yes answer in the message box
// keeps the add-in loading.
bool CXllApp::ContinueAfterRegistrationFailure(const std::vector<std::wstring>& failedNames) {
    std::wstring names;
    for (const std::wstring& n : failedNames) names += L"\n" + n;
    std::wstring text = FormatMessageText(
        L"The following functions in {0} failed to register:\n{1}\nDo you wish to continue loading the add-in?",
        {title_, names});
    return platform::ShowMessageBox(text, L"Add-in Load Failure", platform::kMbYesNo | platform::kMbIconWarning) ==
           platform::kIdYes;
}

// Cuts at the last backslash or slash, so both separators count. A path with neither gives an
// empty string. Example: C:\addins\tool.xll gives C:\addins.
std::wstring CXllApp::XlGetXllDirectory() const {
    size_t cut = xllPath_.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : xllPath_.substr(0, cut);
}

bool CXllApp::GetExcelApplication() {
    // The object-model connection is made on demand by the used-range query;
    // without an Excel to reach it answers false there.
    return true;
}

// Can run more than once: the link test keeps the ribbon record from being linked twice, and
// definitions_ is rebuilt from scratch each time. Returns the number of definitions.
int CXllApp::BuildFunctionDefinitions() {
    // The toolkit's own record goes after the add-in's, so it heads the list.
    if (gRibbonRecord.Next == nullptr && FunctionRecordList != &gRibbonRecord) LinkFunctionRecord(gRibbonRecord);
    definitions_.clear();
    for (FunctionRecord* r = FunctionRecordList; r; r = r->Next) definitions_.emplace_back(*r);
    return static_cast<int>(definitions_.size());
}

// Answers true both on success and when the definition is skipped on purpose. It answers false
// only when Excel refuses or gives back a non-number id. A zero min or max version means no bound.
// Example: minVersion 12 under version 11 returns true with nothing registered.
bool CXllApp::RegisterOne(FunctionDefinition& def) {
    int v = excelVersion_;
    if ((def.minVersion != 0 && v < def.minVersion) || (def.maxVersion != 0 && def.maxVersion < v)) return true;

    // hasNew needs both the wide name and the wide type. hasOld also rejects the name "0" and
    // needs an old-form type.
    bool hasNew = !def.xloper12Name.empty() && !def.xloper12Type.empty();
    bool hasOld = !def.xloper4Name.empty() && def.xloper4Name != "0" && def.hasXloper4Type;
    // The wide form is chosen from version 12 on, except when the wide argument names are empty
    // and old-form type and argument names both exist. The old form is then a fallback, used only
    // when the wide one is not.
    bool useNew = v >= 12 && hasNew && (!def.argumentNames.empty() || !def.hasXloper4Type || !def.hasXloper4ArgNames);
    bool useOld = !useNew && hasOld && (def.hasXloper4ArgNames || def.xloper12Type.empty() || def.argumentNames.empty());
    // Neither form is usable: treated like an out-of-range definition, not as a failure.
    if (!useNew && !useOld) return true;

    std::vector<std::wstring> helps;
    CXlOper category;
    std::vector<CXlOper> args;
    // The argument order: module path, procedure name, type text, function name, argument names,
    // macro type, category, an empty eighth argument, the help reference, then the function help
    // and each argument help.
    args.emplace_back(xllPath_);
    if (useNew) {
        args.emplace_back(WideFromNarrow(def.xloper12Name));
        args.emplace_back(WideFromNarrow(def.xloper12Type));
        args.emplace_back(def.functionName);
        args.emplace_back(def.argumentNames);
        // A digits-only category goes to Excel as a number, any other as text.
        category = IsNumberText(def.category) ? CXlOper(std::stod(def.category)) : CXlOper(def.category);
        helps.push_back(def.functionHelp);
        helps.insert(helps.end(), def.argumentHelps.begin(), def.argumentHelps.end());
    } else {
        std::wstring cat = WideFromNarrow(def.xloper4Category);
        args.emplace_back(WideFromNarrow(def.xloper4Name));
        args.emplace_back(WideFromNarrow(def.xloper4Type));
        args.emplace_back(def.functionName);
        args.emplace_back(WideFromNarrow(def.xloper4ArgumentNames));
        category = IsNumberText(cat) ? CXlOper(std::stod(cat)) : CXlOper(cat);
        helps.push_back(WideFromNarrow(def.xloper4FunctionHelp));
        for (const std::string& h : def.xloper4ArgumentHelps) helps.push_back(WideFromNarrow(h));
    }
    args.emplace_back(std::to_wstring(def.macroType));
    args.push_back(std::move(category));
    args.emplace_back(L"");
    std::wstring helpRef;
    // A text topic wins over a numeric one; with neither, the help reference is empty. Example:
    // help file C:\a\tool.chm and topic 42 give C:\a\tool.chm!42.
    if (def.hasHelpTopicText) helpRef = helpFile_ + L"!" + def.helpTopicText;
    else if (def.helpTopic != 0) helpRef = helpFile_ + L"!" + std::to_wstring(def.helpTopic);
    args.emplace_back(helpRef);
    PrepareHelpTexts(helps);
    for (const std::wstring& h : helps) args.emplace_back(h);

    // args must not change size from here on, because these pointers address its elements
    // directly.
    std::vector<const CXlOper*> ptrs;
    for (const CXlOper& a : args) ptrs.push_back(&a);
    CXlOper id;
    int rc = XlCallExcel(id, xlfRegister, static_cast<int>(ptrs.size()), ptrs.data());
    // A non-number answer counts as a failure even with a success code, because the id is what
    // UnregisterAll gives back later.
    if (rc != xlretSuccess || !id.IsNum()) return false;
    def.registerId = id.Num();
    def.registered = true;
    return true;
}

int CXllApp::RegisterAll() {
    // Excel opens an add-in again, without closing it, when its file is
    // opened while it is loaded: the ids held are given back first, so that
    // one set stays registered and the next removal unregisters it all.
    UnregisterAll();
    // Every definition is attempted before any question is asked, so the failure list is complete.
    std::vector<std::wstring> failed;
    int ok = 0;
    for (FunctionDefinition& def : definitions_) {
        if (RegisterOne(def)) ++ok;
        else failed.push_back(def.functionName);
    }
    // Skipped definitions count as successes, so a load that registers nothing still returns 1
    // without asking.
    if (ok == static_cast<int>(definitions_.size())) return 1;
    if (ContinueAfterRegistrationFailure(failed)) return 1;
    // On a No answer, what did register is given back before 0 is reported.
    UnregisterAll();
    return 0;
}

// Only definitions flagged as registered are given back. The flag is cleared whatever Excel
// answers, so a second call does nothing.
void CXllApp::UnregisterAll() {
    for (FunctionDefinition& def : definitions_) {
        if (!def.registered) continue;
        CXlOper id(def.registerId), ignored;
        XlCallExcel(ignored, xlfUnregister, {&id});
        def.registered = false;
    }
}

// Excel's open hook: 1 keeps the add-in, 0 refuses it. The version must be known before
// RegisterAll picks a form, and the path is taken before OnPreOpen and OnXllOpen run. The default
// help file is derived only after those steps, so a file they set wins.
int CXllApp::AutoOpen() {
    try {
        CXlOper version, type(2.0);
        // Reset first, so that a failed query leaves version 0. With 0, RegisterOne never picks
        // the wide form and skips any definition with a minimum version.
        excelVersion_ = 0;
        // The answer may be text or a number. Text is read as a leading decimal integer. Example:
        // "16.0" gives 16.
        if (XlCallExcel(version, xlfGetWorkspace, {&type}) == xlretSuccess)
            excelVersion_ = version.IsStr() ? static_cast<int>(std::wcstol(version.Text().c_str(), nullptr, 10))
                                            : version.ToInt();
        CXlOper name;
        if (XlCallExcel(name, xlGetName, {}) == xlretSuccess && name.IsStr() && !name.StrView().empty())
            xllPath_ = name.Text();
        if (!OnPreOpen() || !OnXllOpen()) return 0;
        // The default is the add-in path with the part after its last dot replaced by .chm.
        // Example: C:\a\tool.xll gives C:\a\tool.chm.
        if (helpFile_.empty()) {
            size_t dot = xllPath_.find_last_of(L'.');
            helpFile_ = (dot == std::wstring::npos ? xllPath_ : xllPath_.substr(0, dot)) + L".chm";
        }
        return RegisterAll();
    } catch (const CXlRuntimeException& e) {
        std::wstring text = FillPercentS(L"Unexpected error during initialization:\n%s\n%s will not be opened",
                                         {e.Message(), title_});
        CXlOper alert(text), style(3.0), ignored;
        XlCallExcel(ignored, xlcAlert, {&alert, &style});
        return 0;
    }
}

// Only the close step runs; registrations stay in place until AutoRemove.
int CXllApp::AutoClose() { return OnXllClose(); }

// Removal through the Add-in Manager unregisters everything held and always reports success.
int CXllApp::AutoRemove() {
    UnregisterAll();
    return 1;
}

// Memoizes the attach result. The first caller runs OnProcessAttach, and later callers get the
// same answer without running it again. With no application object the answer is false.
bool XllEnsureAttached() {
    static bool attached = false;
#if defined(_WIN32)
    // Not std::call_once, which in this build goes through the runtime's
    // emulated thread storage: the records it makes for the loading thread
    // (and a thread-storage slot) would stay behind at every unload.
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(
        &once,
        [](PINIT_ONCE, PVOID, PVOID*) -> BOOL {
            CXllApp* app = CXllApp::Instance();
            attached = app && app->OnProcessAttach() != 0;
            return TRUE;
        },
        nullptr, nullptr);
#else
    static std::once_flag once;
    std::call_once(once, [] {
        CXllApp* app = CXllApp::Instance();
        attached = app && app->OnProcessAttach() != 0;
    });
#endif
    return attached;
}

// The answer must be an array, and the index counts row by row. Example: in a 1x40 answer, index 5
// reads row 0, column 5; index 40 is out of range and returns false.
bool XlGetWorkspaceItem(int index, CXlOper& item) {
    CXlOper settings, type(37.0);
    if (XlCallExcel(settings, xlfGetWorkspace, {&type}) != xlretSuccess || !settings.IsMulti()) return false;
    int n = settings.Rows() * settings.Cols();
    if (index < 0 || index >= n) return false;
    CXlCell cell = settings.Cell(index / settings.Cols(), index % settings.Cols());
    item = cell.IsStr() ? CXlOper(cell.Text()) : CXlOper::FromArg12(&cell.Raw());  // scalars own no memory
    return true;
}

}  // namespace xll
