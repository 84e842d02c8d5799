#include "standin/excel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "standin/functions.h"
#include "toolkit/platform.h"
#include "toolkit/text.h"

namespace standin {

namespace {

std::atomic<Excel*> gCurrent{nullptr};

struct CallerCell {
    bool set = false;
    IDSHEET sheet = 0;
    XLREF12 area{};
};
thread_local CallerCell tCaller;
thread_local bool tCalculationThread = false;

DWORD TypeOf(const XLOPER12& v) { return v.xltype & xltypeMask; }

std::u16string TextOf(const XLOPER12& v) { return std::u16string(ViewOf(v).text); }

// ---------------------------------------------------------------- memory

XCHAR* NewText(std::u16string_view s) {
    size_t n = std::min<size_t>(s.size(), 32767);
    auto* p = static_cast<XCHAR*>(std::malloc((n + 1) * sizeof(XCHAR)));
    p[0] = static_cast<XCHAR>(n);
    if (n) std::memcpy(p + 1, s.data(), n * sizeof(XCHAR));
    return p;
}

void PutView(const CellView& c, XLOPER12& out) {
    switch (c.kind) {
        case Kind::Num: out.xltype = xltypeNum; out.val.num = c.num; break;
        case Kind::Text: out.xltype = xltypeStr; out.val.str = NewText(c.text); break;
        case Kind::Bool: out.xltype = xltypeBool; out.val.xbool = c.b; break;
        case Kind::Err: out.xltype = xltypeErr; out.val.err = c.err; break;
        default: out.xltype = xltypeNil; break;  // an empty cell
    }
}

// Array answers live in blocks that xlFree hands back to a small cache, as
// Excel reuses its own memory: a million-cell coercion then does not pay for
// fresh pages on every call.
struct alignas(16) BlockHeader {
    size_t capacity;
};

class BlockCache {
public:
    void* Take(size_t bytes) {
        if (bytes >= kCached) {
            std::lock_guard lock(mutex_);
            // The smallest block that fits, so that a larger one stays for a
            // larger answer; of equal ones the latest handed back, whose
            // pages are the likeliest to be in the processor's caches still.
            size_t best = blocks_.size();
            for (size_t i = blocks_.size(); i-- > 0;) {
                const size_t capacity = blocks_[i]->capacity;
                if (capacity >= bytes && capacity <= 2 * bytes &&
                    (best == blocks_.size() || capacity < blocks_[best]->capacity))
                    best = i;
            }
            if (best < blocks_.size()) {
                BlockHeader* h = blocks_[best];
                blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
                return h + 1;
            }
        }
        auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
        if (!h) throw std::bad_alloc();
        h->capacity = bytes;
        return h + 1;
    }
    void Give(void* p) {
        if (!p) return;
        BlockHeader* h = static_cast<BlockHeader*>(p) - 1;
        if (h->capacity >= kCached) {
            std::lock_guard lock(mutex_);
            if (blocks_.size() < kMaxBlocks) {
                blocks_.push_back(h);
                return;
            }
        }
        std::free(h);
    }
    ~BlockCache() {
        for (BlockHeader* h : blocks_) std::free(h);
    }

private:
    static constexpr size_t kCached = size_t{1} << 20;
    static constexpr size_t kMaxBlocks = 16;
    std::mutex mutex_;
    std::vector<BlockHeader*> blocks_;
};

BlockCache gArrayBlocks;

// The cells of a Reading as a grid (an array constant).
class ReadingGrid final : public Grid {
public:
    explicit ReadingGrid(const Reading& r) : r_(r) {}
    int rows() const override { return r_.rows; }
    int cols() const override { return r_.cols; }
    CellView at(int row, int col) const override { return r_.at(row, col).view(); }
    bool isReference() const override { return false; }

private:
    const Reading& r_;
};

// An array answer in one block: the cells, then their texts.
void PutGrid(const Grid& g, XLOPER12& out) {
    const int rows = g.rows(), cols = g.cols();
    const size_t n = static_cast<size_t>(rows) * cols;
    out.val.array.rows = rows;
    out.val.array.columns = cols;
    if (const auto* range = dynamic_cast<const SheetGrid*>(&g)) {  // straight from the sheet's storage
        const size_t units = range->TextUnits() + Sheet::kTextSlack;
        auto* cells = static_cast<XLOPER12*>(gArrayBlocks.Take(n * sizeof(XLOPER12) + units * sizeof(XCHAR)));
        range->Put(cells, reinterpret_cast<XCHAR*>(cells + n));
        out.xltype = xltypeMulti;
        out.val.array.lparray = cells;
        return;
    }
    size_t units = 0;
    VisitCells(g, [&](size_t, const CellView& v) {
        if (v.kind == Kind::Text) units += std::min<size_t>(v.text.size(), 32767) + 1;
        return true;
    });
    auto* cells = static_cast<XLOPER12*>(gArrayBlocks.Take(n * sizeof(XLOPER12) + units * sizeof(XCHAR)));
    auto* text = reinterpret_cast<XCHAR*>(cells + n);
    const size_t visited = VisitCells(g, [&](size_t i, const CellView& v) {
        XLOPER12& cell = cells[i];
        switch (v.kind) {
            case Kind::Num: cell.xltype = xltypeNum; cell.val.num = v.num; break;
            case Kind::Bool: cell.xltype = xltypeBool; cell.val.xbool = v.b; break;
            case Kind::Err: cell.xltype = xltypeErr; cell.val.err = v.err; break;
            case Kind::Text: {
                const size_t len = std::min<size_t>(v.text.size(), 32767);
                text[0] = static_cast<XCHAR>(len);
                for (size_t k = 0; k < len; ++k) text[k + 1] = static_cast<XCHAR>(v.text[k]);
                cell.xltype = xltypeStr;
                cell.val.str = text;
                text += len + 1;
                break;
            }
            default: cell.xltype = xltypeNil; break;
        }
        return true;
    });
    for (size_t i = visited; i < n; ++i) cells[i].xltype = xltypeNil;
    out.xltype = xltypeMulti;
    out.val.array.lparray = cells;
}

void PutText(std::u16string_view s, XLOPER12& out) {
    out.xltype = xltypeStr;
    out.val.str = NewText(s);
}

void PutRef(IDSHEET sheet, const std::vector<XLREF12>& areas, XLOPER12& out) {
    auto* mr = static_cast<XLMREF12*>(std::malloc(sizeof(XLMREF12) + areas.size() * sizeof(XLREF12)));
    mr->count = static_cast<WORD>(areas.size());
    for (size_t i = 0; i < areas.size(); ++i) mr->reftbl[i] = areas[i];
    out.xltype = xltypeRef;
    out.val.mref.lpmref = mr;
    out.val.mref.idSheet = sheet;
}

// ---------------------------------------------------------------- CSV

// The most rows and columns a sheet holds, as a CSV file's limits read.
constexpr size_t kSheetRows = 1048576, kSheetCols = 16384;

// The fields of a CSV file, row by row. A leading UTF-8 byte-order mark (as
// Excel writes "CSV UTF-8") is dropped; a file larger than a sheet is
// refused, naming `path`, rather than cut.
std::vector<std::vector<std::string>> ParseCsv(std::istream& in, const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    auto endField = [&] {
        if (row.size() == kSheetCols)
            throw std::runtime_error(path + ": row " + std::to_string(rows.size() + 1) +
                                     " has more than 16,384 columns, the most a sheet holds");
        row.push_back(std::move(field));
        field.clear();
    };
    auto endRow = [&] {
        endField();
        if (rows.size() == kSheetRows)
            throw std::runtime_error(path + " has more than 1,048,576 rows, the most a sheet holds");
        rows.push_back(std::move(row));
        row.clear();
    };
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    char head[3] = {};
    in.read(head, 3);
    if (in.gcount() != 3 || std::memcmp(head, kBom, 3) != 0) {
        in.clear();
        in.seekg(0);
    }
    char ch;
    while (in.get(ch)) {
        any = true;
        if (quoted) {
            if (ch == '"') {
                if (in.peek() == '"') {
                    field.push_back('"');
                    in.get();
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(ch);
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            endField();
        } else if (ch == '\n') {
            endRow();
            any = false;
        } else if (ch != '\r') {
            field.push_back(ch);
        }
    }
    if (any) endRow();
    return rows;
}

Value TypeCsvField(const std::string& field) {
    if (field.empty()) return Value();
    // As typed into Excel, a leading apostrophe makes the rest a text ('5 is the text 5).
    if (field[0] == '\'') return Value::Text(Utf16(field.substr(1)));
    std::u16string t = Utf16(field);
    double num;
    if (xll::ParseNumber(xll::WideFromUtf8(field), num)) return Value::Number(num);
    std::wstring w = xll::WideFromUtf8(field);
    if (xll::EqualsNoCase(w, L"TRUE")) return Value::Bool(true);
    if (xll::EqualsNoCase(w, L"FALSE")) return Value::Bool(false);
    int err = ErrorCodeOf(t);
    if (err >= 0) return Value::Error(err);
    return Value::Text(t);
}

bool MainThreadOnly(int xlfn) {
    switch (xlfn) {
        case xlUDF:
        case xlfGetCell:
        case xlfVolatile:
        case xlfRegister:
        case xlfUnregister:
        case xlfGetWorkspace:
        case xlcAlert:
        case xlPrivateMessageBox:
        case xlPrivateUsedRows: return true;
        default: return false;
    }
}

}  // namespace

void FreeExcelMemory(XLOPER12& v) {
    switch (TypeOf(v)) {
        case xltypeStr: std::free(v.val.str); break;
        case xltypeMulti: gArrayBlocks.Give(v.val.array.lparray); break;  // texts live in the same block
        case xltypeRef: std::free(v.val.mref.lpmref); break;
        default: break;
    }
    v.xltype = xltypeNil;
}

void PutValue(const Value& v, XLOPER12& out) { PutView(v.view(), out); }

// ---------------------------------------------------------------- Excel

Excel::Excel() : previous_(gCurrent.exchange(this)) { ClearCaller(); }

Excel::~Excel() {
    Excel* self = this;
    gCurrent.compare_exchange_strong(self, previous_);
}

Excel* Excel::Current() { return gCurrent.load(); }

void Excel::MakeCurrent() { gCurrent.store(this); }

int XLL_CALL Excel::Callback(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    Excel* x = Current();
    if (!x) return xlretFailed;
    try {
        return x->Call(xlfn, count, opers, result);
    } catch (...) {
        return xlretFailed;
    }
}

Sheet& Excel::AddSheet(const std::wstring& book, const std::wstring& name) {
    std::unique_lock lock(sheetsMutex_);
    sheets_.push_back(std::make_unique<Sheet>(book, name, static_cast<IDSHEET>(0x1000 + sheets_.size())));
    return *sheets_.back();
}

Sheet* Excel::FindSheet(IDSHEET id) {
    std::shared_lock lock(sheetsMutex_);
    for (auto& s : sheets_)
        if (s->Id() == id) return s.get();
    return nullptr;
}

Sheet* Excel::FindSheet(const std::wstring& name) {
    std::shared_lock lock(sheetsMutex_);
    for (auto& s : sheets_)
        if (xll::EqualsNoCase(s->FullName(), name) || xll::EqualsNoCase(s->Name(), name)) return s.get();
    return nullptr;
}

Sheet& Excel::LoadCsv(const std::wstring& book, const std::wstring& name, const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(std::u8string(path.begin(), path.end())), ec))
        throw std::runtime_error(path + " is a folder, not a CSV file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    auto rows = ParseCsv(in, path);
    Sheet& sheet = AddSheet(book, name);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) sheet.Set(static_cast<int>(r), static_cast<int>(c), TypeCsvField(rows[r][c]));
    return sheet;
}

Oper Excel::RefTo(const Sheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol) {
    return Oper::Ref(sheet.Id(), {Area{firstRow, lastRow, firstCol, lastCol}});
}

void Excel::SetCaller(const Sheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol) {
    tCaller.set = true;
    tCaller.sheet = sheet.Id();
    tCaller.area = XLREF12{firstRow, lastRow, firstCol, lastCol};
}

void Excel::ClearCaller() { tCaller = CallerCell{}; }

void Excel::SetCalculationThread(bool on) { tCalculationThread = on; }

void Excel::RunOnCalculationThreads(int threads, const std::function<void(int)>& fn) {
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&fn, i] {
            SetCalculationThread(true);
            fn(i);
        });
    for (auto& t : pool) t.join();
}

std::vector<Registration> Excel::Registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

std::vector<Registration> Excel::Unregistrations() const {
    std::lock_guard lock(mutex_);
    return unregistrations_;
}

std::vector<std::u16string> Excel::Alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
}

std::vector<MessageBoxCall> Excel::MessageBoxes() const {
    std::lock_guard lock(mutex_);
    return messageBoxes_;
}

void Excel::DefineUdf(const std::string& name, std::function<Value(const std::vector<Reading>&)> fn) {
    auto scalar = [fn = std::move(fn)](const std::vector<Reading>& args) {
        Reading r;
        r.rows = r.cols = 1;
        r.cells.push_back(fn(args));
        return r;
    };
    std::lock_guard lock(mutex_);
    udfs_[name] = Udf{std::move(scalar), false};
}

void Excel::DefineArrayUdf(const std::string& name, std::function<Reading(const std::vector<Reading>&)> fn) {
    std::lock_guard lock(mutex_);
    udfs_[name] = Udf{std::move(fn), true};
}

void Excel::FailFunction(int xlfn, int rc, std::u16string onlyArgument) {
    std::lock_guard lock(mutex_);
    failures_.push_back({xlfn, rc, std::move(onlyArgument)});
    anyFailure_ = true;
}

void Excel::ClearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
    anyFailure_ = false;
}

int Excel::Fail(int xlfn, int count, LPXLOPER12* opers) const {
    if (!anyFailure_.load(std::memory_order_relaxed)) return xlretSuccess;
    std::lock_guard lock(mutex_);
    for (const Failure& f : failures_) {
        if (f.xlfn != xlfn) continue;
        if (f.argument.empty()) return f.rc;
        for (int i = 0; i < count; ++i)
            if (opers[i] && TypeOf(*opers[i]) == xltypeStr && ViewOf(*opers[i]).text == f.argument) return f.rc;
    }
    return xlretSuccess;
}

const Sheet* Excel::SheetOf(const XLOPER12& ref) const {
    IDSHEET id = TypeOf(ref) == xltypeSRef ? tCaller.sheet : ref.val.mref.idSheet;
    std::shared_lock lock(sheetsMutex_);
    for (auto& s : sheets_)
        if (s->Id() == id) return s.get();
    return nullptr;
}

namespace {

// The first area of a reference, or false.
bool FirstArea(const XLOPER12& ref, XLREF12& area) {
    if (TypeOf(ref) == xltypeSRef) {
        area = ref.val.sref.ref;
        return true;
    }
    if (TypeOf(ref) != xltypeRef || !ref.val.mref.lpmref || ref.val.mref.lpmref->count == 0) return false;
    area = ref.val.mref.lpmref->reftbl[0];
    return true;
}

bool IsReference(const XLOPER12& v) { return TypeOf(v) == xltypeRef || TypeOf(v) == xltypeSRef; }

}  // namespace

int Excel::Coerce(int count, LPXLOPER12* opers, LPXLOPER12 result) {
    if (count < 1 || !opers[0]) return xlretInvCount;
    const XLOPER12& src = *opers[0];
    DWORD types = count > 1 && opers[1] && TypeOf(*opers[1]) == xltypeNum ? static_cast<DWORD>(opers[1]->val.num) : 0;

    if (IsReference(src)) {
        XLREF12 area;
        if (!FirstArea(src, area)) return xlretFailed;
        if (TypeOf(src) == xltypeRef && src.val.mref.lpmref->count > 1) return xlretUncalced;
        const Sheet* sheet = SheetOf(src);
        if (!sheet) return xlretFailed;
        // Like Excel, refuse values that could not be held in memory (a whole
        // sheet would be 17 billion cells) rather than run out of it.
        const int rows = area.rwLast - area.rwFirst + 1, cols = area.colLast - area.colFirst + 1;
        const bool many = int64_t{rows} * cols > kMaxCoercedCells;
        if (rows < 1 || cols < 1 || (many && (types == 0 || (types & xltypeMulti)))) return xlretFailed;
        // Whole columns read only as far as the used range; the rest is empty.
        SheetGrid grid(*sheet, area.rwFirst, area.colFirst, rows, cols);
        bool single = grid.rows() == 1 && grid.cols() == 1;
        if (types == 0 || (types & xltypeMulti)) {
            if (single && !(types & xltypeMulti)) {
                PutView(grid.at(0, 0), *result);
                return xlretSuccess;
            }
            PutGrid(grid, *result);
            return xlretSuccess;
        }
        // A scalar type asked of a range: its top-left cell.
        XLOPER12 top{};
        PutView(grid.at(0, 0), top);
        XLOPER12 t{};
        t.xltype = xltypeNum;
        t.val.num = types;
        LPXLOPER12 args[2] = {&top, &t};
        int rc = Coerce(2, args, result);
        FreeExcelMemory(top);
        return rc;
    }

    CellView v = ViewOf(src);
    if (types == 0) types = TypeOf(src) == xltypeMulti ? xltypeMulti : TypeOf(src);
    if (TypeOf(src) == xltypeMulti) {
        if (types & xltypeMulti) {
            PutGrid(XlArrayGrid(src), *result);
            return xlretSuccess;
        }
        if (src.val.array.rows < 1) return xlretFailed;
        v = ViewOf(src.val.array.lparray[0]);
    }
    if (TypeOf(src) == xltypeMissing || TypeOf(src) == xltypeNil) {
        if (types & (xltypeNil | xltypeMissing)) {
            result->xltype = TypeOf(src);
            return xlretSuccess;
        }
        v.kind = Kind::Empty;
    }
    if (v.kind == Kind::Err) {
        if (types & xltypeErr) {
            PutView(v, *result);
            return xlretSuccess;
        }
        return xlretFailed;
    }
    if (types & xltypeMulti) {
        ArrayGrid g(1, 1);
        g.cell(0, 0) = Value();
        g.cell(0, 0).kind = v.kind;
        g.cell(0, 0).num = v.num;
        g.cell(0, 0).text = std::u16string(v.text);
        g.cell(0, 0).b = v.b;
        PutGrid(g, *result);
        return xlretSuccess;
    }
    // Kind-preserving first, then Excel's conversions.
    if ((types & xltypeNum) && v.kind == Kind::Num) return result->xltype = xltypeNum, result->val.num = v.num, xlretSuccess;
    if ((types & xltypeStr) && v.kind == Kind::Text) return PutText(v.text, *result), xlretSuccess;
    if ((types & xltypeBool) && v.kind == Kind::Bool) return result->xltype = xltypeBool, result->val.xbool = v.b, xlretSuccess;
    if (types & xltypeNum) {
        double num = 0;
        if (v.kind == Kind::Bool) num = v.b;
        else if (v.kind == Kind::Text && !ParseNumberText(v.text, num)) return xlretFailed;
        result->xltype = xltypeNum;
        result->val.num = num;
        return xlretSuccess;
    }
    if (types & xltypeStr) {
        std::u16string s = v.kind == Kind::Num ? FormatGeneral(v.num) : v.kind == Kind::Bool ? (v.b ? u"TRUE" : u"FALSE") : u"";
        PutText(s, *result);
        return xlretSuccess;
    }
    if (types & xltypeBool) {
        if (v.kind == Kind::Num || v.kind == Kind::Empty) return result->xltype = xltypeBool, result->val.xbool = v.num != 0, xlretSuccess;
        std::wstring w = xll::WideFromXChars(reinterpret_cast<const XCHAR*>(v.text.data()), v.text.size());
        if (xll::EqualsNoCase(w, L"TRUE") || xll::EqualsNoCase(w, L"FALSE"))
            return result->xltype = xltypeBool, result->val.xbool = xll::EqualsNoCase(w, L"TRUE"), xlretSuccess;
        return xlretFailed;
    }
    return xlretFailed;
}

int Excel::CallWorksheetFunction(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    const standin::WorksheetFunction* fn = FindWorksheetFunction(xlfn);
    if (!fn) return xlretInvXlfn;
    if (count < fn->minArgs || count > fn->maxArgs) return xlretInvCount;
    std::vector<Arg> args(count);
    std::vector<std::unique_ptr<Grid>> grids;
    for (int i = 0; i < count; ++i) {
        const XLOPER12* o = opers[i];
        Arg& a = args[i];
        if (!o || TypeOf(*o) == xltypeMissing) {
            a.shape = Arg::Missing;
        } else if (IsReference(*o)) {
            XLREF12 area;
            const Sheet* sheet = SheetOf(*o);
            if (!FirstArea(*o, area) || !sheet) return xlretFailed;
            grids.push_back(std::make_unique<SheetGrid>(*sheet, area.rwFirst, area.colFirst, area.rwLast - area.rwFirst + 1,
                                                        area.colLast - area.colFirst + 1));
            a.shape = Arg::Grid2D;
            a.grid = grids.back().get();
        } else if (TypeOf(*o) == xltypeMulti) {
            grids.push_back(std::make_unique<XlArrayGrid>(*o));
            a.shape = Arg::Grid2D;
            a.grid = grids.back().get();
        } else {
            a.shape = Arg::Scalar;
            a.scalar = ViewOf(*o);
        }
    }
    PutValue(fn->fn(args.data(), count, functionContext), *result);
    return xlretSuccess;
}

int Excel::Call(int xlfn, int count, LPXLOPER12* opers, LPXLOPER12 result) {
    if (xlfn == xlFree) {
        for (int i = 0; i < count; ++i)
            if (opers[i]) FreeExcelMemory(*opers[i]);
        return xlretSuccess;
    }
    if (tCalculationThread && MainThreadOnly(xlfn)) return xlretNotThreadSafe;
    if (int rc = Fail(xlfn, count, opers); rc != xlretSuccess) return rc;
    if (!result) return xlretSuccess;
    auto arg = [&](int i) -> const XLOPER12* { return i < count ? opers[i] : nullptr; };

    switch (xlfn) {
        case xlCoerce: return Coerce(count, opers, result);

        case xlfCaller:
            if (!tCaller.set) {
                result->xltype = xltypeErr;
                result->val.err = xlerrRef;
            } else {
                PutRef(tCaller.sheet, {tCaller.area}, *result);
            }
            return xlretSuccess;

        case xlSheetNm: {
            const XLOPER12* r = arg(0);
            if (!r || !IsReference(*r)) return xlretInvXloper;
            const Sheet* sheet = SheetOf(*r);
            if (!sheet) return xlretFailed;
            PutText(xll::XCharsFromWide(sheet->FullName()), *result);
            return xlretSuccess;
        }

        case xlSheetId: {
            const Sheet* sheet = nullptr;
            if (const XLOPER12* n = arg(0); n && TypeOf(*n) == xltypeStr) {
                std::u16string t = TextOf(*n);
                sheet = FindSheet(xll::WideFromXChars(reinterpret_cast<const XCHAR*>(t.data()), t.size()));
            } else if (tCaller.set) {
                sheet = FindSheet(tCaller.sheet);
            }
            if (!sheet) return xlretFailed;
            PutRef(sheet->Id(), {}, *result);
            return xlretSuccess;
        }

        case xlGetName: PutText(xll::XCharsFromWide(addinPath), *result); return xlretSuccess;

        case xlGetHwnd:
            // Window handles carry 32 significant bits.
            if (!mainWindow) return xlretFailed;
            result->xltype = xltypeInt;
            result->val.w = static_cast<int>(mainWindow);
            return xlretSuccess;

        case xlfGetWorkspace: {
            int type = arg(0) ? static_cast<int>(ViewOf(*arg(0)).num) : 0;
            if (type == 2) {
                PutText(Utf16(std::to_string(version) + ".0"), *result);
                return xlretSuccess;
            }
            if (type == 37) {
                // International settings: item 3 is the decimal separator.
                ArrayGrid g(1, 45);
                g.cell(0, 0) = Value::Number(1);
                g.cell(0, 1) = Value::Number(1);
                g.cell(0, 2) = Value::Text(decimalSeparator);
                g.cell(0, 3) = Value::Text(decimalSeparator == u"," ? u"." : u",");
                g.cell(0, 4) = Value::Text(decimalSeparator == u"," ? u";" : u",");
                for (int i = 5; i < 45; ++i) g.cell(0, i) = Value::Text(u"");
                PutGrid(g, *result);
                return xlretSuccess;
            }
            return xlretFailed;
        }

        case xlfRegister:
        case xlfUnregister: {
            Registration reg;
            for (int i = 0; i < count; ++i) reg.args.push_back(opers[i] ? Read(*opers[i]) : Reading{});
            std::lock_guard lock(mutex_);
            if (xlfn == xlfRegister) {
                reg.registerId = nextRegisterId_++;
                result->xltype = xltypeNum;
                result->val.num = reg.registerId;
                registrations_.push_back(std::move(reg));
            } else {
                result->xltype = xltypeBool;
                result->val.xbool = 1;
                unregistrations_.push_back(std::move(reg));
            }
            return xlretSuccess;
        }

        case xlUDF: {
            if (!arg(0) || TypeOf(*arg(0)) != xltypeStr) return xlretInvXloper;
            std::string name = Utf8(TextOf(*arg(0)));
            Udf udf;
            {
                std::lock_guard lock(mutex_);
                auto it = udfs_.find(name);
                if (it == udfs_.end()) {
                    result->xltype = xltypeErr;
                    result->val.err = xlerrName;
                    return xlretSuccess;
                }
                udf = it->second;
            }
            std::vector<Reading> values;
            for (int i = 1; i < count; ++i) values.push_back(opers[i] ? Read(*opers[i]) : Reading{});
            const Reading answer = udf.fn(values);
            if (!udf.array && answer.cells.size() == 1) PutValue(answer.cells[0], *result);
            else PutGrid(ReadingGrid(answer), *result);
            return xlretSuccess;
        }

        case xlcAlert: {
            std::lock_guard lock(mutex_);
            alerts_.push_back(arg(0) ? TextOf(*arg(0)) : u"");
            result->xltype = xltypeBool;
            result->val.xbool = 1;
            return xlretSuccess;
        }

        case xlfVolatile:
            ++volatileCalls_;
            result->xltype = xltypeBool;
            result->val.xbool = 1;
            return xlretSuccess;

        case xlfGetCell: {
            int type = arg(0) ? static_cast<int>(ViewOf(*arg(0)).num) : 0;
            const XLOPER12* r = arg(1);
            XLREF12 area;
            if (type != 17 || !r || !FirstArea(*r, area)) return xlretFailed;
            const Sheet* sheet = SheetOf(*r);
            if (!sheet) return xlretFailed;
            result->xltype = xltypeNum;
            result->val.num = sheet->RowHeight(area.rwFirst);
            return xlretSuccess;
        }

        case xlPrivateIsFunctionWizardOpen:
            result->xltype = xltypeBool;
            result->val.xbool = functionWizardOpen;
            return xlretSuccess;

        case xlPrivateMessageBox: {
            MessageBoxCall call;
            call.text = arg(0) ? TextOf(*arg(0)) : u"";
            call.caption = arg(1) ? TextOf(*arg(1)) : u"";
            call.style = arg(2) ? static_cast<unsigned>(ViewOf(*arg(2)).num) : 0;
            std::lock_guard lock(mutex_);
            messageBoxes_.push_back(std::move(call));
            result->xltype = xltypeNum;
            result->val.num = messageBoxAnswer_;
            return xlretSuccess;
        }

        case xlPrivateUsedRows: {
            ++usedRowQueries_;
            if (!arg(0) || TypeOf(*arg(0)) != xltypeStr) return xlretInvXloper;
            std::u16string t = TextOf(*arg(0));
            Sheet* sheet = FindSheet(xll::WideFromXChars(reinterpret_cast<const XCHAR*>(t.data()), t.size()));
            int r0, r1, c0, c1;
            if (!sheet) return xlretFailed;
            ArrayGrid g(1, 2);
            if (sheet->UsedRange(r0, r1, c0, c1)) {
                g.cell(0, 0) = Value::Number(r0 + 1);
                g.cell(0, 1) = Value::Number(r1 - r0 + 1);
            } else {
                g.cell(0, 0) = Value::Number(1);
                g.cell(0, 1) = Value::Number(1);
            }
            PutGrid(g, *result);
            return xlretSuccess;
        }

        default: return CallWorksheetFunction(xlfn, count, opers, result);
    }
}

}  // namespace standin
