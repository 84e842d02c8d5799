#include "standin/module.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "toolkit/text.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

namespace {

using AutoProc = int(XLL_CALL*)();
using FreeProc = void(XLL_CALL*)(LPXLOPER12);
using EntryPtProc = void(XLL_CALL*)(EXCEL12PROC);

// ---------------------------------------------------------------- calling

// Every argument travels in one pointer-sized slot: an XLOPER12 pointer, a
// text pointer, or a 32-bit integer widened. Both x64 calling conventions
// pass these alike (integer registers, then 8-byte stack slots read from
// their low end), so a function of N such parameters can be called through
// a pointer of N slot parameters.
using Slot = std::uintptr_t;
// kCallers holds entries for 0 through kMaxArgs arguments; CallExport refuses a type text with
// more.
constexpr size_t kMaxArgs = 40;

// Maps any index to Slot, so a pack of indices expands into the same number of Slot parameters.
template <size_t>
using SlotAt = Slot;

template <size_t... I>
LPXLOPER12 InvokeSlots(void* fn, const Slot* slots, std::index_sequence<I...>) {
    using Fn = LPXLOPER12(XLL_CALL*)(SlotAt<I>...);
    // slots[I]... passes the first sizeof...(I) slots in order; any slots beyond them are not
    // read.
    return reinterpret_cast<Fn>(fn)(slots[I]...);
}

template <size_t N>
LPXLOPER12 CallWith(void* fn, const Slot* slots) {
    return InvokeSlots(fn, slots, std::make_index_sequence<N>());
}

template <size_t... N>
constexpr auto MakeCallTable(std::index_sequence<N...>) {
    // Entry n instantiates CallWith<n>, and the whole table is built at compile time.
    return std::array<LPXLOPER12 (*)(void*, const Slot*), sizeof...(N)>{&CallWith<N>...};
}

// kCallers[n] calls a function of n arguments.
constexpr auto kCallers = MakeCallTable(std::make_index_sequence<kMaxArgs + 1>());

enum class ArgType { Value, Reference, Int, Text };

// The argument letters of a type text (the result letter and the trailing
// $ ! # left out).
std::vector<ArgType> ArgumentTypes(std::string_view typeText) {
    // The first letter is the result type; only U and Q are accepted, and the argument letters
    // follow it.
    if (typeText.empty() || (typeText[0] != 'U' && typeText[0] != 'Q'))
        throw std::runtime_error("type text '" + std::string(typeText) + "': only U and Q results are supported");
    std::vector<ArgType> types;
    for (size_t i = 1; i < typeText.size(); ++i) {
        switch (typeText[i]) {
            case 'Q': types.push_back(ArgType::Value); break;
            case 'U': types.push_back(ArgType::Reference); break;
            case 'J': types.push_back(ArgType::Int); break;
            // 'C' counts only when '%' follows it, giving a Text argument passed as a
            // NUL-terminated UTF-16 pointer. 'C' alone falls through to the default branch.
            case 'C':
                if (i + 1 < typeText.size() && typeText[i + 1] == '%') {
                    types.push_back(ArgType::Text);
                    ++i;
                    break;
                }
                [[fallthrough]];
            default:
                // An unknown character ends the list only if it and everything after it are '$',
                // '!' or '#': "QQ#" gives two values, while "QQX" throws.
                if (typeText.find_first_not_of("$!#", i) == std::string_view::npos) return types;
                throw std::runtime_error("type text '" + std::string(typeText) + "': argument letter '" +
                                         std::string(1, typeText[i]) + "' is not supported");
        }
    }
    return types;
}

// Counts both the full form (with a sheet id) and the short form as references.
bool IsRef(const XLOPER12& v) {
    DWORD t = v.xltype & xltypeMask;
    return t == xltypeRef || t == xltypeSRef;
}

// Values the stand-in handed out for one call, given back with xlFree.
class ExcelAnswers {
public:
    explicit ExcelAnswers(Excel& excel) : excel_(excel) {}
    // Each coerced value goes back through xlFree when the object leaves scope, including on the
    // early returns through refuse.
    ~ExcelAnswers() {
        for (auto& v : values_) {
            LPXLOPER12 p = v.get();
            excel_.Call(xlFree, 1, &p, nullptr);
        }
    }
    // xlCoerce of `src`, to `types` (0: values as they are). Null on failure.
    XLOPER12* Coerce(XLOPER12& src, DWORD types) {
        XLOPER12 out{};
        XLOPER12 t{};
        t.xltype = xltypeNum;
        // The wanted type mask travels as a number. With types 0, only src is passed, which turns
        // a reference into its values.
        t.val.num = types;
        LPXLOPER12 args[2] = {&src, &t};
        if (excel_.Call(xlCoerce, types ? 2 : 1, args, &out) != xlretSuccess) return nullptr;
        // Kept on the heap so the returned pointer stays valid while values_ grows.
        values_.push_back(std::make_unique<XLOPER12>(out));
        return values_.back().get();
    }

private:
    Excel& excel_;
    std::vector<std::unique_ptr<XLOPER12>> values_;
};

// The size of an answer, after a look at every cell and at both ends of its
// texts (so that a sanitizer sees a malformed answer).
Reading Visit(const XLOPER12& v) {
    Reading r;
    r.rows = r.cols = 1;
    // The volatile sink keeps the reads of each text's first and last characters from being
    // optimized away.
    volatile char16_t sink = 0;
    auto touch = [&](const XLOPER12& x) {
        CellView c = ViewOf(x);
        if (!c.text.empty()) sink = sink ^ c.text.front() ^ c.text.back();
    };
    if ((v.xltype & xltypeMask) == xltypeMulti) {
        r.rows = v.val.array.rows;
        r.cols = v.val.array.columns;
        // Multiplied as size_t so a large array's cell count cannot overflow int.
        const size_t n = static_cast<size_t>(r.rows) * r.cols;
        for (size_t i = 0; i < n; ++i) touch(v.val.array.lparray[i]);
    } else {
        touch(v);
    }
    return r;
}

// ---------------------------------------------------------------- the older form

constexpr int kMaxRows4 = 65536, kMaxCols4 = 256;

// XLOPER copies of XLOPER12 values for calls of old-form (`_4`) exports:
// texts narrowed (code points above 255 become '?', at most 255 bytes),
// arrays cell by cell, references to their first area within 65536 x 256.
class OldFormArguments {
public:
    // Null for an array whose size the older form cannot hold: it counts rows
    // and columns in 16 bits, so 65536 rows (a whole column of the older
    // grid) would arrive as 0; Excel then answers #VALUE! without a call.
    XLOPER* Value(const XLOPER12& v) {
        if ((v.xltype & xltypeMask) == xltypeMulti &&
            (v.val.array.rows >= kMaxRows4 || v.val.array.columns > kMaxCols4))
            return nullptr;
        XLOPER& out = New();
        if ((v.xltype & xltypeMask) == xltypeMulti) {
            const size_t n = static_cast<size_t>(v.val.array.rows) * v.val.array.columns;
            arrays_.push_back(std::make_unique<XLOPER[]>(n));
            for (size_t i = 0; i < n; ++i) Scalar(arrays_.back()[i], v.val.array.lparray[i]);
            out.xltype = xltypeMulti;
            // The casts to WORD fit after the size check at the top of Value.
            out.val.array = {arrays_.back().get(), static_cast<WORD>(v.val.array.rows),
                             static_cast<WORD>(v.val.array.columns)};
        } else {
            Scalar(out, v);
        }
        return &out;
    }
    // A reference to the calling sheet stays in the short form, which names
    // no sheet, as Excel passes it.
    XLOPER* Reference(const XLOPER12& v) {
        const bool shortForm = (v.xltype & xltypeMask) == xltypeSRef;
        // Only the first area of a full reference is kept; any further areas are dropped.
        const XLREF12 a = shortForm ? v.val.sref.ref : v.val.mref.lpmref->reftbl[0];
        // Rows must lie in 0..65535 and columns in 0..255, so a whole column of the newer grid is
        // refused with an exception.
        if (a.rwLast >= kMaxRows4 || a.colLast >= kMaxCols4)
            throw std::runtime_error("a reference beyond 65536 x 256 has no older form");
        // colLast < 256 was checked above, so the BYTE casts keep each column.
        const XLREF area{static_cast<WORD>(a.rwFirst), static_cast<WORD>(a.rwLast), static_cast<BYTE>(a.colFirst),
                         static_cast<BYTE>(a.colLast)};
        XLOPER& out = New();
        if (shortForm) {
            out.xltype = xltypeSRef;
            out.val.sref.count = 1;
            out.val.sref.ref = area;
            return &out;
        }
        // The XLMREF lives in mrefs_, so the pointer stays valid until the call is done.
        mrefs_.push_back(std::make_unique<XLMREF>());
        mrefs_.back()->count = 1;
        mrefs_.back()->reftbl[0] = area;
        out.xltype = xltypeRef;
        out.val.mref.lpmref = mrefs_.back().get();
        out.val.mref.idSheet = v.val.mref.idSheet;
        return &out;
    }

private:
    XLOPER& New() {
        opers_.push_back(std::make_unique<XLOPER>());
        return *opers_.back();
    }
    void Scalar(XLOPER& out, const XLOPER12& v) {
        switch (v.xltype & xltypeMask) {
            case xltypeNum: out.xltype = xltypeNum, out.val.num = v.val.num; break;
            case xltypeInt: out.xltype = xltypeNum, out.val.num = v.val.w; break;
            case xltypeBool: out.xltype = xltypeBool, out.val.xbool = v.val.xbool != 0; break;
            case xltypeErr: out.xltype = xltypeErr, out.val.err = static_cast<WORD>(v.val.err); break;
            case xltypeNil: out.xltype = xltypeNil; break;
            case xltypeStr: {
                const CellView c = ViewOf(v);
                // UTF-16 goes through the toolkit's wide string on its way to a narrow one.
                std::string narrow = xll::NarrowFromWide(xll::WideFromXChars(reinterpret_cast<const XCHAR*>(c.text.data()), c.text.size()));
                // Truncated by bytes at 255, so the length fits in the single leading byte.
                narrow.resize(std::min<size_t>(narrow.size(), 255));
                texts_.push_back(std::make_unique<char[]>(narrow.size() + 1));
                // A counted text: the first byte is the length and no terminator follows, so the
                // buffer holds size + 1 bytes.
                texts_.back()[0] = static_cast<char>(narrow.size());
                std::copy(narrow.begin(), narrow.end(), texts_.back().get() + 1);
                out.xltype = xltypeStr;
                out.val.str = texts_.back().get();
                break;
            }
            // Any other type, including references and missing values, arrives as missing.
            default: out.xltype = xltypeMissing; break;
        }
    }
    std::vector<std::unique_ptr<XLOPER>> opers_;
    std::vector<std::unique_ptr<XLOPER[]>> arrays_;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<std::unique_ptr<XLMREF>> mrefs_;
};

// An old-form answer seen as a Grid: its texts read as code points 0-255.
class OldFormGrid final : public Grid {
public:
    explicit OldFormGrid(const XLOPER& v) : v_(v) {}
    int rows() const override { return IsArray() ? v_.val.array.rows : 1; }
    int cols() const override { return IsArray() ? v_.val.array.columns : 1; }
    // A text cell's view holds until the next call.
    CellView at(int row, int col) const override {
        // Cells are read row-major: row * cols() + col.
        const XLOPER& x = IsArray() ? v_.val.array.lparray[static_cast<size_t>(row) * cols() + col] : v_;
        CellView c;
        switch (x.xltype & xltypeMask) {
            case xltypeNum: c.kind = Kind::Num, c.num = x.val.num; break;
            case xltypeInt: c.kind = Kind::Num, c.num = x.val.w; break;
            case xltypeBool: c.kind = Kind::Bool, c.b = x.val.xbool != 0; break;
            case xltypeErr: c.kind = Kind::Err, c.err = x.val.err; break;
            case xltypeStr: {
                // A null str reads as empty text. The length byte is read unsigned, so texts of up
                // to 255 characters come through.
                const size_t n = x.val.str ? static_cast<unsigned char>(x.val.str[0]) : 0;
                // Each text is rebuilt into text_, which the next at() overwrites, so the returned
                // view must be used first.
                text_ = xll::XCharsFromWide(xll::WideFromNarrow(std::string_view(n ? x.val.str + 1 : "", n)));
                c.kind = Kind::Text;
                c.text = text_;
                break;
            }
            default: break;
        }
        return c;
    }
    bool isReference() const override { return false; }

private:
    bool IsArray() const { return (v_.xltype & xltypeMask) == xltypeMulti; }
    const XLOPER& v_;
    // mutable because at() is const but keeps its last text here.
    mutable std::u16string text_;
};

// Refuses more arguments than the registered function takes, naming it by
// its worksheet name, as Excel refuses such a formula.
void CheckArgumentCount(const Registration& reg, size_t given) {
    // Text(2) is the registered type text and Text(3) the worksheet name used in the message.
    const size_t takes = ArgumentTypes(Utf8(reg.Text(2))).size();
    if (given <= takes) return;
    // Worded to match Excel's message, such as "at most 2 arguments, 3 given".
    const std::string most = takes == 0   ? "no arguments"
                             : takes == 1 ? "at most 1 argument"
                                          : "at most " + std::to_string(takes) + " arguments";
    throw std::runtime_error(Utf8(reg.Text(3)) + " takes " + most + ", " + std::to_string(given) + " given");
}

XLOPER12 ErrorValue(int code) {
    XLOPER12 v{};
    v.xltype = xltypeErr;
    v.val.err = code;
    return v;
}

// ---------------------------------------------------------------- loading

#if defined(_WIN32)

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(xll::WideFromUtf8(utf8)); }
std::wstring WideOf(const std::filesystem::path& p) { return p.wstring(); }

void* OpenLibrary(const std::wstring& path, std::string& error) {
    HMODULE h = LoadLibraryW(path.c_str());
    // The Windows error code is kept as a number in the message.
    if (!h) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}

void* LibrarySymbol(void* handle, const std::string& name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name.c_str()));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }
std::wstring WideOf(const std::filesystem::path& p) { return xll::WideFromUtf8(p.string()); }

void* OpenLibrary(const std::wstring& path, std::string& error) {
    // RTLD_NOW resolves every symbol while loading, so unresolved dependencies make Load fail
    // instead of failing on a later call.
    void* h = dlopen(xll::Utf8FromWide(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
    }
    return h;
}

void* LibrarySymbol(void* handle, const std::string& name) { return dlsym(handle, name.c_str()); }

void CloseLibrary(void* handle) { dlclose(handle); }

#endif

}  // namespace

std::unique_ptr<Module> Module::Load(const std::string& path, Excel& excel, bool handCallback) {
    // Made absolute so the module path and addinPath do not depend on the current directory later
    // on.
    std::filesystem::path file = std::filesystem::absolute(PathOf(path));
    std::error_code ec;
    // The error_code overload makes an unreadable path read as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec))
        throw std::runtime_error("cannot load module " + path + ": no such file");
    std::wstring absolute = WideOf(file);
    std::string error;
    void* handle = OpenLibrary(absolute, error);
    if (!handle) throw std::runtime_error("cannot load module " + path + ": " + error);
    // The Module takes ownership of the handle; its destructor closes the library.
    std::unique_ptr<Module> module(new Module(handle, xll::Utf8FromWide(absolute), excel));
    // Set on every load, so the Excel object reports the most recently loaded library.
    excel.addinPath = absolute;
    if (handCallback)
        if (auto entry = reinterpret_cast<EntryPtProc>(module->Symbol("SetExcel12EntryPt"))) entry(&Excel::Callback);
    return module;
}

Module::~Module() {
    try {
        // Exceptions from Close are swallowed so the destructor never throws and the library is
        // still closed.
        if (open_) Close();
    } catch (...) {
    }
    CloseLibrary(handle_);
}

void* Module::Symbol(const std::string& name) const { return LibrarySymbol(handle_, name); }

int Module::Open() {
    auto open = reinterpret_cast<AutoProc>(Symbol("xlAutoOpen"));
    // -1 when there is no xlAutoOpen; open_ then stays false and destruction skips Close.
    if (!open) return -1;
    // Set before the call, so Close still runs on destruction even if xlAutoOpen throws.
    open_ = true;
    return open();
}

void Module::Close() {
    // Cleared first, so an xlAutoClose that throws is not run again by the destructor.
    open_ = false;
    if (auto close = reinterpret_cast<AutoProc>(Symbol("xlAutoClose"))) close();
    if (auto remove = reinterpret_cast<AutoProc>(Symbol("xlAutoRemove"))) remove();
}

std::shared_ptr<const Registration> Module::FindRegistration(std::string_view name) const {
    return excel_.FindRegistration(Utf16(name));
}

Reading Module::CallRegistered(std::string_view name, const std::vector<Oper>& args) {
    Reading reading;
    // The answer is read inside the callback because the grid exists only for the length of the
    // call.
    CallRegistered(name, args, [&](const Grid& g) { reading = Read(g); });
    return reading;
}

void Module::CallRegistered(std::string_view name, const std::vector<Oper>& args, const AnswerUse& use) {
    const std::shared_ptr<const Registration> reg = FindRegistration(name);
    if (!reg) throw std::runtime_error("function not registered: " + std::string(name));
    CheckArgumentCount(*reg, args.size());
    // Text(1) is the export name and Text(2) the type text of the registration.
    CallExport(Utf8(reg->Text(1)), Utf8(reg->Text(2)), args, [&](const XLOPER12& v) { use(XlArrayGrid(v)); });
}

Reading Module::CallOldForm(std::string_view name, const std::vector<Oper>& args) {
    Reading reading;
    CallOldForm(name, args, [&](const Grid& g) { reading = Read(g); });
    return reading;
}

void Module::CallOldForm(std::string_view name, const std::vector<Oper>& args, const AnswerUse& use) {
    const std::shared_ptr<const Registration> reg = FindRegistration(name);
    if (!reg) throw std::runtime_error("function not registered: " + std::string(name));
    std::string exportName = Utf8(reg->Text(1));
    // The export must end in "_12", which becomes "_4": "Fn_12" calls "Fn_4".
    if (exportName.size() < 3 || exportName.compare(exportName.size() - 3, 3, "_12") != 0)
        throw std::runtime_error(exportName + " has no older-form name");
    exportName.replace(exportName.size() - 3, 3, "_4");
    void* fn = Symbol(exportName);
    if (!fn) throw std::runtime_error("the module exports no " + exportName);
    // The old form takes the same arguments: Q as P, U as R, J as J.
    CheckArgumentCount(*reg, args.size());
    std::vector<ArgType> types = ArgumentTypes(Utf8(reg->Text(2)));
    // CheckArgumentCount above guarantees that args fits into own; slots past the given arguments
    // stay omitted.
    std::vector<Oper> own(types.size());
    std::copy(args.begin(), args.end(), own.begin());
    std::array<Slot, kMaxArgs> slots{};
    ExcelAnswers answers(excel_);
    OldFormArguments old;
    // #VALUE! without a call, as Excel answers an argument it cannot pass.
    const auto refuse = [&] { use(XlArrayGrid(ErrorValue(xlerrValue))); };
    for (size_t i = 0; i < types.size(); ++i) {
        XLOPER12& src = *own[i].get();
        switch (types[i]) {
            case ArgType::Reference: {
                // A U argument that is not a reference is copied as a value, as in the newer form.
                XLOPER* r = IsRef(src) ? old.Reference(src) : old.Value(src);
                if (!r) return refuse();
                slots[i] = reinterpret_cast<Slot>(r);
                break;
            }
            case ArgType::Value: {
                XLOPER12* v = &src;
                // A reference given for a Q argument is first coerced to its values, then copied
                // to the older form.
                if (IsRef(src) && !(v = answers.Coerce(src, 0))) return refuse();  // as in CallExport
                XLOPER* value = old.Value(*v);
                if (!value) return refuse();
                slots[i] = reinterpret_cast<Slot>(value);
                break;
            }
            case ArgType::Int: {
                XLOPER12* v = answers.Coerce(src, xltypeNum);
                if (!v || (v->xltype & xltypeMask) != xltypeNum) return refuse();
                // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. NaN and values outside
                // int32 fail the test below and give #VALUE!.
                const double n = std::trunc(v->val.num);
                if (!(n >= INT32_MIN && n <= INT32_MAX)) return refuse();
                // The value is sign-extended into the slot; the callee reads its low 32 bits.
                slots[i] = static_cast<Slot>(static_cast<intptr_t>(static_cast<int32_t>(n)));
                break;
            }
            case ArgType::Text: throw std::runtime_error(exportName + ": text arguments have no older form here");
        }
    }
    // Both forms return a pointer in the same register.
    LPXLOPER result = nullptr;
    try {
        // The shared caller returns the pointer typed as LPXLOPER12; it is reread as the older
        // type here.
        result = reinterpret_cast<LPXLOPER>(kCallers[types.size()](fn, slots.data()));
    } catch (const std::exception& e) {
        throw ExportThrew(exportName + " let an exception escape: " + e.what());
    } catch (...) {
        throw ExportThrew(exportName + " let an exception escape");
    }
    if (!result) throw std::runtime_error(exportName + " returned no value");
    // The answer is used before the library frees it.
    use(OldFormGrid(*result));
    using FreeProc4 = void(XLL_CALL*)(LPXLOPER);
    // Old-form answers go back through xlAutoFree, not xlAutoFree12.
    if (result->xltype & xlbitDLLFree)
        if (auto free = reinterpret_cast<FreeProc4>(Symbol("xlAutoFree"))) free(result);
}

Reading Module::CallExport(const std::string& exportName, std::string_view typeText, const std::vector<Oper>& args,
                           bool read) {
    Reading reading;
    // With read false, only Visit runs, which touches every cell but keeps just the size.
    CallExport(exportName, typeText, args, [&](const XLOPER12& v) { reading = read ? Read(v) : Visit(v); });
    return reading;
}

void Module::CallExport(const std::string& exportName, std::string_view typeText, const std::vector<Oper>& args,
                        const std::function<void(const XLOPER12&)>& use) {
    void* fn = Symbol(exportName);
    if (!fn) throw std::runtime_error("the module exports no " + exportName);
    std::vector<ArgType> types = ArgumentTypes(typeText);
    // kCallers has no entry beyond kMaxArgs arguments.
    if (types.size() > kMaxArgs)
        throw std::runtime_error(exportName + ": more than " + std::to_string(kMaxArgs) + " arguments");
    if (args.size() > types.size())
        throw std::runtime_error(exportName + " takes " + std::to_string(types.size()) + " arguments, " +
                                 std::to_string(args.size()) + " given");

    std::vector<Oper> own(types.size());  // omitted beyond the given ones
    std::copy(args.begin(), args.end(), own.begin());
    // One text per slot, kept until after the call because Text slots point into these strings.
    std::vector<std::u16string> texts(types.size());
    std::array<Slot, kMaxArgs> slots{};
    ExcelAnswers answers(excel_);
    // #VALUE!, as Excel shows an argument or an answer it cannot take.
    const auto refuse = [&] { use(ErrorValue(xlerrValue)); };

    for (size_t i = 0; i < types.size(); ++i) {
        XLOPER12& src = *own[i].get();
        switch (types[i]) {
            // A U argument is passed as it is, whether it holds a reference or a value.
            case ArgType::Reference: slots[i] = reinterpret_cast<Slot>(&src); break;
            case ArgType::Value: {
                XLOPER12* v = &src;
                // A reference Excel cannot turn into values (several areas,
                // too many cells): #VALUE! without a call.
                if (IsRef(src) && !(v = answers.Coerce(src, 0))) return refuse();
                slots[i] = reinterpret_cast<Slot>(v);
                break;
            }
            case ArgType::Int: {
                XLOPER12* v = answers.Coerce(src, xltypeNum);
                if (!v || (v->xltype & xltypeMask) != xltypeNum) return refuse();
                double n = std::trunc(v->val.num);
                if (!(n >= INT32_MIN && n <= INT32_MAX)) return refuse();
                slots[i] = static_cast<Slot>(static_cast<intptr_t>(static_cast<int32_t>(n)));
                break;
            }
            case ArgType::Text: {
                // Coerced to text; an argument that cannot become text gives #VALUE! without a
                // call.
                XLOPER12* v = answers.Coerce(src, xltypeStr);
                if (!v || (v->xltype & xltypeMask) != xltypeStr) return refuse();
                texts[i] = std::u16string(ViewOf(*v).text);  // with its terminating NUL
                slots[i] = reinterpret_cast<Slot>(texts[i].c_str());
                break;
            }
        }
    }

    LPXLOPER12 result = nullptr;
    try {
        // types.size() is at most kMaxArgs here, so the index stays inside kCallers.
        result = kCallers[types.size()](fn, slots.data());
    } catch (const std::exception& e) {
        throw ExportThrew(exportName + " let an exception escape: " + e.what());
    } catch (...) {
        throw ExportThrew(exportName + " let an exception escape");
    }
    if (!result) throw std::runtime_error(exportName + " returned no value");
    // An answer that is a reference is coerced to its values before use; if coercion fails, the
    // caller sees #VALUE!.
    if (!IsRef(*result)) {
        use(*result);
    } else if (XLOPER12* values = answers.Coerce(*result, 0)) {
        use(*values);
    } else {
        refuse();
    }
    // The answer is freed after use; the values coerced by ExcelAnswers are given back afterwards,
    // as the function returns.
    if (result->xltype & xlbitDLLFree) {
        if (auto free = reinterpret_cast<FreeProc>(Symbol("xlAutoFree12"))) free(result);
    }
}

}  // namespace standin
