// An add-in module loaded the way Excel loads one: the shared library is
// opened, handed the stand-in's callback, opened (xlAutoOpen) and closed
// (xlAutoClose, xlAutoRemove); its worksheet functions are called with their
// arguments prepared by the letters of their registered type text, and their
// results are read and handed back through xlAutoFree12.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/excel.h"
#include "standin/oper.h"

namespace standin {

// An exception that escaped a worksheet function's entry point (Excel would
// crash or show nothing: an entry point must never let one out).
struct ExportThrew : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What takes an answer's cells, while the answer is still the module's (its
// memory goes back after): a scalar is a grid of one cell.
using AnswerUse = std::function<void(const Grid&)>;

class Module {
public:
    // Loads the module at `path` (UTF-8), sets `excel.addinPath` to its
    // absolute path and, when `handCallback`, hands it Excel::Callback through
    // SetExcel12EntryPt when the module exports it (otherwise the module must
    // find the host's exported MdCallBack12 itself, as under Excel). Throws
    // std::runtime_error when the file cannot be loaded. `excel` must outlive
    // the module.
    static std::unique_ptr<Module> Load(const std::string& path, Excel& excel, bool handCallback = true);
    // Closes the module if it is open, then unloads it.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Path() const { return path_; }
    // The exported symbol, or null.
    void* Symbol(const std::string& name) const;

    // Calls xlAutoOpen and answers its result; -1 when the module exports none.
    int Open();
    // Calls xlAutoClose, then xlAutoRemove, each when exported.
    void Close();

    // The latest registration whose worksheet name is `name` (case-blind),
    // or null.
    std::shared_ptr<const Registration> FindRegistration(std::string_view name) const;

    // Calls the function registered under worksheet name `name` with its
    // registered export and type text. Throws std::runtime_error when no
    // such function is registered.
    Reading CallRegistered(std::string_view name, const std::vector<Oper>& args);
    // The same, the answer's cells handed to `use` instead of copied.
    void CallRegistered(std::string_view name, const std::vector<Oper>& args, const AnswerUse& use);
    // Calls the older-form entry point of the function registered as `name`
    // (its export with "_12" written "_4"), the arguments converted to XLOPER
    // values (Q as P, U as R), and reads the XLOPER it returns. An exception
    // escaping the entry point is rethrown as ExportThrew.
    Reading CallOldForm(std::string_view name, const std::vector<Oper>& args);
    void CallOldForm(std::string_view name, const std::vector<Oper>& args, const AnswerUse& use);

    // Calls export `exportName` as a function of type text `typeText`
    // ("UQQJC%$": result letter, then one entry per argument: Q, U, J or C%;
    // trailing $ ! # ignored). Arguments beyond `args` are passed omitted, as
    // Excel passes every registered argument. Q arguments are references
    // turned into values; U arguments pass as they are; J takes a number
    // truncated to a 32-bit integer; C% a NUL-terminated text. When an
    // argument cannot be converted for Q, J or C% the answer is #VALUE!
    // without a call, as in Excel. A reference answer is read as the values of the
    // cells it names, as a cell holding the formula shows them. An exception
    // escaping the entry point is rethrown as ExportThrew. With `read` false
    // the answer's cells are only visited (every text touched), not copied:
    // the Reading then holds its size alone.
    Reading CallExport(const std::string& exportName, std::string_view typeText, const std::vector<Oper>& args,
                       bool read = true);

private:
    // CallExport, the answer's values handed to `use`.
    void CallExport(const std::string& exportName, std::string_view typeText, const std::vector<Oper>& args,
                    const std::function<void(const XLOPER12&)>& use);
    Module(void* handle, std::string path, Excel& excel) : handle_(handle), path_(std::move(path)), excel_(excel) {}

    void* handle_;
    std::string path_;
    Excel& excel_;
    bool open_ = false;
};

}  // namespace standin
