// xlhost: plays Excel for worksheet calls. It loads the add-in module as
// Excel does (SetExcel12EntryPt, xlAutoOpen), fills sheets from CSV files,
// calls registered functions with literal arguments, one after another in
// one process (so that what one call stores the next one finds), and prints
// each result; or evaluates the stand-in's own Excel functions (--excel).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/excel.h"
#include "standin/formula.h"
#include "standin/functions.h"
#include "standin/module.h"
#include "standin/print.h"
#include "toolkit/text.h"
#include "tools/xlhost/object_model.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#if defined(_WIN32)
namespace {
bool gRefuseHostExport = false;
}

// Excel exports its callback from its own executable, where an add-in finds
// it through GetModuleHandle(NULL); this host does the same.
extern "C" __declspec(dllexport) int XLL_CALL MdCallBack12(int xlfn, int count, LPXLOPER12* opers,
                                                           LPXLOPER12 result) {
    if (gRefuseHostExport) return xlretFailed;
    return standin::Excel::Callback(xlfn, count, opers, result);
}
#endif

namespace {

using namespace standin;

constexpr const char* kUsage =
    "usage: xlhost [--module PATH] [--sheet NAME=file.csv]... [--hide REF]... [--json] [--list]\n"
    "              [--excel] [--threads N] [--old-form] [--entry-pt]\n"
    "              [--caller Sheet!A1:B3] 'FUNC(args)' [[--caller REF] 'FUNC(args)' | --vba NAME]...\n"
    "              [--calls FILE] [--help]\n"
    "  --module PATH      the add-in to load (default: the one next to xlhost)\n"
    "  --sheet NAME=FILE  loads a CSV file into sheet NAME of workbook Book1 (repeatable)\n"
    "  --hide REF         hides the rows of REF, e.g. Data!3:5 (repeatable)\n"
    "  --caller REF       the calling cell or range of the calls that follow, e.g. Sheet1!B2\n"
    "                     or Data!A1:A3 (calls before the first --caller take that one;\n"
    "                     without any, calls run from Calc!A1; REF without a sheet is on Calc)\n"
    "  --vba NAME         calls the module's C export NAME as VBA calls a function without\n"
    "                     arguments returning a Long (Get_RowIDString_Count) and prints it\n"
    "  --calls FILE       reads further calls from FILE: a formula, '--caller REF' or\n"
    "                     '--vba NAME' a line (FILE - is standard input); empty lines and lines\n"
    "                     starting with # are skipped\n"
    "  --json             prints the result as a JSON array of rows (an error cell as\n"
    "                     {\"error\":\"#N/A\"}) and a failure as {\"failure\":\"message\"}\n"
    "  --list             prints each registered function: name, type text, export and\n"
    "                     argument names (with --json, as JSON)\n"
    "  --excel            evaluates the stand-in's own Excel function; loads no module\n"
    "  --threads N        runs each worksheet call at once on N calculation threads, as\n"
    "                     Excel's multi-threaded recalculation does, and prints their answer\n"
    "                     (exit code 1 when they answer differently)\n"
    "  --old-form         calls each function's older-form entry point (its export\n"
    "                     named _4) with XLOPER arguments\n"
    "  --entry-pt         Windows: hands the callback over through SetExcel12EntryPt\n"
    "                     (by default the module finds this host's MdCallBack12, as in Excel)\n"
    "  --help             prints this help\n"
    "Arguments are literals: 1, -2.5, \"text\", TRUE, #N/A, {1,2;3,4}, Sheet!A1:B5, A:A.\n"
    "Several calls run in order against the same sheets and stores; each result is printed\n"
    "after a line '> caller: formula' (with --json: one JSON array a line).\n"
    "Exit code: 0 every call answered; 1 a call failed (function not registered, too many\n"
    "arguments, no such export, --excel refused by the stand-in, the module cannot be loaded,\n"
    "the answers cannot be written, a closed pipe included);\n"
    "2 the command line is wrong (an option, a formula, a reference or a CSV file).\n";

constexpr const wchar_t* kBook = L"Book1";

// Excel always calls from a cell: calls given no --caller run from this one,
// on a sheet of its own (made when no --sheet has its name), and a --caller
// naming no sheet is a range of that sheet.
constexpr const char* kCallSheet = "Calc";
constexpr const char* kDefaultCaller = "Calc!A1";

// A wrong command line or formula: exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One call: a worksheet formula, or a VBA-style call of a C export.
struct Step {
    bool vba = false;
    std::string text;    // the formula, or the export's name
    std::string caller;  // the calling range, or empty for the default one
    ParsedCall call;     // the parsed formula
};

struct Options {
    std::string module;
    std::vector<std::pair<std::string, std::string>> sheets;  // name, CSV path
    std::vector<std::string> hidden;                          // references whose rows are hidden
    bool json = false, list = false, excel = false, entryPt = false, oldForm = false, help = false;
    int threads = 0;  // calculation threads per worksheet call (0: Excel's main thread)
    std::vector<Step> steps;
};

// The calls being read, and the calling range of the next one. Calls before
// the first --caller take that one, so that a single call may name its
// caller before or after its formula.
struct StepList {
    std::vector<Step>& steps;
    std::string caller;
    bool callerGiven = false;

    void SetCaller(std::string ref) {
        if (!callerGiven)
            for (Step& s : steps) s.caller = ref;
        caller = std::move(ref);
        callerGiven = true;
    }
    void Add(bool vba, std::string text) { steps.push_back({vba, std::move(text), caller, {}}); }
};

// Adds the calls of a --calls file ("-": standard input), each line a
// formula, "--caller REF" or "--vba NAME".
void ReadCallsFile(const std::string& path, StepList& list) {
    std::ifstream file;
    if (path != "-") {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) throw UsageError("--calls: " + path + " is a folder, not a file of calls");
        file.open(path);
        if (!file) throw UsageError("--calls: cannot read " + path);
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        for (const char* option : {"--caller", "--vba"}) {
            const std::string o = option;
            if (line.rfind(o, 0) == 0 && (line.size() == o.size() || line[o.size()] == ' ' || line[o.size()] == '=')) {
                std::string value = line.substr(o.size());
                value = value.substr(std::min(value.find_first_not_of(" ="), value.size()));
                if (value.empty()) throw UsageError(o + " needs a value in " + path);
                if (o == "--caller") list.SetCaller(value);
                else list.Add(true, value);
                line.clear();
            }
        }
        if (!line.empty()) list.Add(false, line);
    }
}

Options ParseOptions(const std::vector<std::string>& argv) {
    Options o;
    StepList list{o.steps};
    for (size_t i = 1; i < argv.size(); ++i) {
        std::string a = argv[i];
        std::string value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inlineValue = true;
        }
        auto next = [&]() -> std::string {
            if (inlineValue) return value;
            if (i + 1 >= argv.size()) throw UsageError(a + " needs a value");
            return argv[++i];
        };
        if (a == "--module") {
            o.module = next();
        } else if (a == "--sheet") {
            std::string spec = next();
            size_t eq = spec.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size())
                throw UsageError("--sheet takes NAME=file.csv, not '" + spec + "'");
            const std::string name = spec.substr(0, eq);
            for (const auto& [other, path] : o.sheets)
                if (xll::EqualsNoCase(xll::WideFromUtf8(other), xll::WideFromUtf8(name)))
                    throw UsageError("--sheet " + name + " is given twice (" + path + ", " + spec.substr(eq + 1) + ")");
            o.sheets.emplace_back(name, spec.substr(eq + 1));
        } else if (a == "--hide") {
            o.hidden.push_back(next());
        } else if (a == "--caller") {
            list.SetCaller(next());
        } else if (a == "--vba") {
            list.Add(true, next());
        } else if (a == "--calls") {
            ReadCallsFile(next(), list);
        } else if (a == "--json" || a == "--list" || a == "--excel") {
            if (inlineValue) throw UsageError(a + " takes no value");
            (a == "--json" ? o.json : a == "--list" ? o.list : o.excel) = true;
        } else if (a == "--entry-pt") {
            if (inlineValue) throw UsageError(a + " takes no value");
            o.entryPt = true;
        } else if (a == "--threads") {
            const std::string n = next();
            o.threads = std::atoi(n.c_str());
            if (o.threads < 1 || o.threads > 64 || n.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError("--threads takes a number of threads from 1 to 64, not '" + n + "'");
        } else if (a == "--old-form") {
            if (inlineValue) throw UsageError(a + " takes no value");
            o.oldForm = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else {
            list.Add(false, argv[i]);
        }
    }
    if (o.steps.empty() && !o.list) throw UsageError("no formula given");
    if (o.excel && o.list) throw UsageError("--list lists the module's functions; it does not go with --excel");
    for (const Step& step : o.steps)
        if (o.excel && step.vba) throw UsageError("--vba calls the module; it does not go with --excel");
    return o;
}

std::filesystem::path ExecutableDir() {
#if defined(_WIN32)
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    return std::filesystem::path(std::wstring(buf, n)).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string DefaultModule() {
#if defined(_WIN32)
    return xll::Utf8FromWide((ExecutableDir() / L"Orvandel.xll").wstring());
#else
    return (ExecutableDir() / "Orvandel.so").string();
#endif
}

// ---------------------------------------------------------------- output

PrintForm FormOf(bool json) { return json ? PrintForm::Json : PrintForm::Grid; }

// A message (UTF-8) as a JSON string.
std::string JsonText(const std::string& message) {
    std::string out;
    AppendText(out, Utf16(message), PrintForm::Json);
    return out;
}

// A failure: with --json a JSON object on standard output, in the place of
// the result; otherwise a line on standard error.
void ReportFailure(bool json, const std::string& message) {
    if (json) std::cout << "{\"failure\":" << JsonText(message) << "}\n" << std::flush;
    else std::cerr << "xlhost: " << message << "\n";
}

void Print(const Grid& answer, bool json) { PrintAnswer(answer, FormOf(json), std::cout); }

// ---------------------------------------------------------------- actions

void LoadSheets(Excel& excel, const Options& o) {
    for (const auto& [name, path] : o.sheets) {
        try {
            excel.LoadCsv(kBook, xll::WideFromUtf8(name), path);
        } catch (const std::exception& e) {
            throw UsageError(std::string("--sheet ") + name + ": " + e.what());
        }
    }
}

// The sheet (made when missing) and area of a reference given to `option`;
// without a sheet name, on `defaultSheet`.
std::pair<Sheet*, Area> SheetArea(Excel& excel, const std::string& text, const std::string& option,
                                  const std::string& defaultSheet) {
    ParsedCall c;
    try {
        c = ParseCall("REF(" + text + ")");
    } catch (const std::exception&) {
        c.args.clear();
    }
    if (c.args.size() != 1 || c.args[0].kind != ParsedArg::Kind::Reference)
        throw UsageError(option + " takes a reference such as Sheet1!B2, not '" + text + "'");
    const ParsedArg& ref = c.args[0];
    const std::string name = ref.sheet.empty() ? defaultSheet : ref.sheet;
    Sheet* sheet = excel.FindSheet(xll::WideFromUtf8(name));
    if (!sheet) sheet = &excel.AddSheet(kBook, xll::WideFromUtf8(name));
    return {sheet, ref.area};
}

// The sheet and area a step is called from.
std::pair<Sheet*, Area> CallerOf(Excel& excel, const Step& step) {
    return SheetArea(excel, step.caller.empty() ? kDefaultCaller : step.caller, "--caller", kCallSheet);
}

// Makes the calling range of `step` the current thread's.
void SetCaller(Excel& excel, const Step& step) {
    const auto [sheet, area] = CallerOf(excel, step);
    Excel::SetCaller(*sheet, area.firstRow, area.firstCol, area.lastRow, area.lastCol);
}

// Makes the sheet of every calling range before any argument is read, so
// that a reference to the calling cell's sheet finds it.
void MakeCallerSheets(Excel& excel, const Options& o) {
    for (const Step& step : o.steps) CallerOf(excel, step);
}

void HideRows(Excel& excel, const Options& o) {
    for (const std::string& ref : o.hidden) {
        // Rows are hidden on a data sheet: without a sheet name, the first --sheet (or Sheet1).
        const auto [sheet, area] = SheetArea(excel, ref, "--hide", o.sheets.empty() ? "Sheet1" : o.sheets.front().first);
        for (int r = area.firstRow; r <= area.lastRow; ++r) sheet->SetRowHidden(r, true);
    }
}

std::vector<Oper> Arguments(const ParsedCall& call, Excel& excel, const Options& o) {
    std::vector<Oper> args;
    std::string defaultSheet = o.sheets.empty() ? "" : o.sheets.front().first;
    for (const ParsedArg& a : call.args) {
        try {
            args.push_back(ToOper(a, excel, defaultSheet));
        } catch (const std::exception& e) {
            throw UsageError(e.what());
        }
    }
    return args;
}

// Evaluates one of the stand-in's own worksheet functions through the
// callback, as an add-in calling Excel would.
int RunExcelFunction(Excel& excel, const ParsedCall& call, const Options& o) {
    const WorksheetFunction* fn = FindWorksheetFunction(call.name);
    if (!fn) {  // as a module's call of a function it does not register
        ReportFailure(o.json, "the stand-in has no Excel function " + call.name);
        return 1;
    }
    std::vector<Oper> args = Arguments(call, excel, o);
    std::vector<LPXLOPER12> ptrs;
    for (Oper& a : args) ptrs.push_back(a.get());
    XLOPER12 result{};
    int rc = Excel::Callback(fn->number, static_cast<int>(ptrs.size()), ptrs.data(), &result);
    if (rc != xlretSuccess) {
        ReportFailure(o.json, "Excel answered " + call.name + " with return code " + std::to_string(rc) +
                                  (rc == xlretInvCount ? " (wrong number of arguments)" : ""));
        return 1;
    }
    Print(XlArrayGrid(result), o.json);
    LPXLOPER12 give[] = {&result};
    Excel::Callback(xlFree, 1, give, nullptr);
    return 0;
}

// With several calls, the line before each result: "> caller: formula".
void PrintHeading(const Options& o, const Step& step) {
    if (o.steps.size() < 2 || o.json) return;
    std::cout << "> " << (step.caller.empty() ? "" : step.caller + ": ") << (step.vba ? "--vba " : "") << step.text
              << "\n";
}

// Calls a C export as VBA calls a function without arguments returning a Long.
int RunVbaExport(const Module& module, const Step& step, const Options& o) {
    using LongFunction = int32_t(XLL_CALL*)();
    auto fn = reinterpret_cast<LongFunction>(module.Symbol(step.text));
    if (!fn) {
        ReportFailure(o.json, "the module exports no " + step.text);
        return 1;
    }
    const int32_t answer = fn();
    std::cout << (o.json ? "[[" + std::to_string(answer) + "]]" : std::to_string(answer)) << "\n" << std::flush;
    return 0;
}

// Runs one worksheet call at once on o.threads calculation threads, each
// from the call's calling range, and prints their answer; 1 when they answer
// differently or a call fails.
int RunOnCalculationThreads(Excel& excel, const Options& o, const Step& step, Module& module,
                            const std::vector<Oper>& args) {
    const auto [sheet, area] = CallerOf(excel, step);
    std::vector<Reading> got(static_cast<size_t>(o.threads));
    std::vector<std::string> failures(static_cast<size_t>(o.threads));
    Excel::RunOnCalculationThreads(o.threads, [&](int t) {
        Excel::SetCaller(*sheet, area.firstRow, area.firstCol, area.lastRow, area.lastCol);
        try {
            got[t] = o.oldForm ? module.CallOldForm(step.call.name, args) : module.CallRegistered(step.call.name, args);
        } catch (const std::exception& e) {
            failures[t] = e.what();
        }
        Excel::ClearCaller();
    });
    const auto same = [](const Reading& a, const Reading& b) {
        if (a.rows != b.rows || a.cols != b.cols) return false;
        std::string x, y;
        for (int r = 0; r < a.rows; ++r)
            for (int c = 0; c < a.cols; ++c) {
                x.clear(), y.clear();
                AppendCell(x, a.at(r, c).view(), PrintForm::Json);
                AppendCell(y, b.at(r, c).view(), PrintForm::Json);
                if (x != y) return false;
            }
        return true;
    };
    for (int t = 0; t < o.threads; ++t) {
        if (!failures[t].empty() || !same(got[t], got[0])) {
            ReportFailure(o.json, !failures[t].empty() ? failures[t]
                                                       : "the calculation threads answered " + step.text + " differently");
            return 1;
        }
    }
    Print(ReadingGrid(got[0]), o.json);
    return 0;
}

// Each registered function in alphabetical order: its name, type text,
// export and argument names, a line of tab-separated fields, or with --json
// one JSON array of objects.
void PrintList(const Excel& excel, bool json) {
    std::vector<Registration> registrations = excel.Registrations();
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::stable_sort(registrations.begin(), registrations.end(), [&](const Registration& a, const Registration& b) {
        return upper(Utf8(a.Text(3))) < upper(Utf8(b.Text(3)));
    });
    const PrintForm form = FormOf(json);
    std::string out = json ? "[" : "";
    bool first = true;
    for (const Registration& r : registrations) {
        std::vector<std::u16string_view> names;
        const std::u16string joined = r.Text(4);
        for (size_t start = 0; !joined.empty() && start <= joined.size();) {
            const size_t comma = std::min(joined.find(u',', start), joined.size());
            names.push_back(std::u16string_view(joined).substr(start, comma - start));
            start = comma + 1;
        }
        const std::u16string fields[] = {r.Text(3), r.Text(2), r.Text(1)};
        if (json) {
            out += first ? "\n" : ",\n";
            const char* keys[] = {"{\"name\":", ",\"type\":", ",\"export\":"};
            for (int i = 0; i < 3; ++i) {
                out += keys[i];
                AppendText(out, fields[i], form);
            }
            out += ",\"arguments\":[";
            for (size_t i = 0; i < names.size(); ++i) {
                if (i) out += ",";
                AppendText(out, names[i], form);
            }
            out += "]}";
        } else {
            for (const std::u16string& field : fields) {
                AppendText(out, field, form);
                out += "\t";
            }
            for (size_t i = 0; i < names.size(); ++i) {
                if (i) out += ", ";
                AppendText(out, names[i], form);
            }
            out += "\n";
        }
        first = false;
    }
    if (json) out += "\n]\n";
    std::cout << out << std::flush;
}

int RunModule(Excel& excel, const Options& o) {
    // Every step's arguments are read before the first call, so that a wrong
    // one stops the run before anything is printed; each with its own calling
    // cell set, which decides the sheet and form of its references.
    std::vector<std::vector<Oper>> args;
    for (const Step& step : o.steps) {
        SetCaller(excel, step);
        args.push_back(step.vba ? std::vector<Oper>() : Arguments(step.call, excel, o));
    }
    Excel::ClearCaller();  // the add-in opens with no calling cell
#if defined(_WIN32)
    // Excel hands its callback over through its own export; --entry-pt tests
    // the other road, with the export refusing every call.
    gRefuseHostExport = o.entryPt;
    const bool handCallback = o.entryPt;
#else
    const bool handCallback = true;  // no host export to find on Linux
#endif
    std::unique_ptr<Module> module =
        Module::Load(o.module.empty() ? DefaultModule() : o.module, excel, handCallback);
    bool hasOpen = module->Open() != -1;
    if (o.list) PrintList(excel, o.json);
    int rc = 0;
    // Once standard output is lost (a closed pipe), no further call is made.
    for (size_t i = 0; i < o.steps.size() && std::cout; ++i) {
        const Step& step = o.steps[i];
        PrintHeading(o, step);
        SetCaller(excel, step);
        if (step.vba) {
            rc = std::max(rc, RunVbaExport(*module, step, o));
        } else if (!module->FindRegistration(step.call.name)) {
            ReportFailure(o.json, "function not registered: " + step.call.name +
                                      (hasOpen ? "" : " (the module exports no xlAutoOpen)"));
            rc = 1;
        } else if (o.threads > 0) {
            rc = std::max(rc, RunOnCalculationThreads(excel, o, step, *module, args[i]));
        } else {
            // Printed while the answer is the module's: no copy of it is made.
            const auto print = [&](const Grid& answer) { Print(answer, o.json); };
            try {
                if (o.oldForm) module->CallOldForm(step.call.name, args[i], print);
                else module->CallRegistered(step.call.name, args[i], print);
            } catch (const ExportThrew&) {
                throw;
            } catch (const std::runtime_error& e) {  // a call Excel would refuse: too many arguments
                ReportFailure(o.json, e.what());
                rc = 1;
                continue;
            }
        }
    }
    module->Close();
    return rc;
}

// Runs the command line; `help` tells whether it asked for the help.
int Run(const std::vector<std::string>& argv, bool& help) {
    Options o;
    try {
        o = ParseOptions(argv);
    } catch (const std::exception& e) {
        // --json holds for a wrong command line too, wherever it stands.
        ReportFailure(std::find(argv.begin() + 1, argv.end(), "--json") != argv.end(), e.what());
        std::cerr << "xlhost: 'xlhost --help' describes the options and calls\n";
        return 2;
    }
    help = o.help;
    if (help) {
        std::cout << kUsage;
        return 0;
    }
    try {
        for (Step& step : o.steps)
            if (!step.vba) step.call = ParseCall(step.text);
    } catch (const std::exception& e) {
        ReportFailure(o.json, e.what());
        return 2;
    }
    try {
        Excel excel;
#if defined(_WIN32)
        // Windows of its own, through which the add-in reaches its object model.
        xlhost::ExcelWindows windows(excel);
#endif
        LoadSheets(excel, o);
        HideRows(excel, o);
        MakeCallerSheets(excel, o);
        if (!o.excel) return RunModule(excel, o);
        int rc = 0;
        for (const Step& step : o.steps) {
            if (!std::cout) break;  // standard output lost
            PrintHeading(o, step);
            SetCaller(excel, step);
            rc = std::max(rc, RunExcelFunction(excel, step.call, o));
        }
        return rc;
    } catch (const UsageError& e) {
        ReportFailure(o.json, e.what());
        return 2;
    } catch (const std::exception& e) {
        ReportFailure(o.json, e.what());
        return 1;
    }
}

// What was printed (`what`: the answers, the help) must have reached standard
// output (not a full disk or a closed pipe): a run whose output was lost
// failed, whatever it answered.
int CheckOutput(int rc, const char* what) {
    std::cout.flush();
    if (std::cout) return rc;
    std::cerr << "xlhost: " << what << " could not be written to standard output\n";
    return std::max(rc, 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
#if defined(_WIN32)
    // The wide command line, so that names and texts outside the code page survive.
    (void)argc, (void)argv;
    int n = 0;
    if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) args.push_back(xll::Utf8FromWide(w[i]));
        LocalFree(w);
    }
    // UTF-8 output with plain line ends, the same bytes as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#else
    args.assign(argv, argv + argc);
    // A closed pipe fails the write, told as any lost output, as on Windows;
    // the signal would end the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    bool help = false;
    const int rc = Run(args, help);
    return CheckOutput(rc, help ? "the help" : "the answers");
}
