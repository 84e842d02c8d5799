#include "standin/excel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The most rows and columns a sheet holds, and the most characters a cell
// holds, as a CSV file's limits read.
constexpr size_t kSheetRows = 1048576, kSheetCols = 16384, kCellChars = 32767;

std::string FieldPlace(const std::string& path, size_t row, size_t col) {
    return path + ": row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1);
}

[[noreturn]] void RefuseLongField(const std::string& path, size_t row, size_t col) {
    throw std::runtime_error(FieldPlace(path, row, col) + " holds more than 32,767 characters, the most a cell holds");
}

// Splits CSV text into rows of fields, a unit at a time (bytes, or UTF-16
// units), as Excel and Python's csv read it: a quote opens a quoted field
// only as a field's first character; inside one two quotes are one, and a
// quote alone closes it (what follows up to the comma is kept); anywhere else
// a quote is a character. CR, LF and CRLF end a row outside quotes. A field
// longer than `maxUnits` stops the reading at once, so that a file without a
// line break is refused before it fills memory; so is a file larger than a
// sheet.
template <class Text>
class CsvSplitter {
public:
    CsvSplitter(const std::string& path, size_t maxUnits) : path_(path), maxUnits_(maxUnits) {}

    void Put(char32_t u) {
        if (afterCr_) {
            afterCr_ = false;
            if (u == '\n') return;
        }
        pending_ = true;
        switch (state_) {
            case State::FieldStart:
                if (u == '"') state_ = State::Quoted;
                else Plain(u);
                break;
            case State::Unquoted: Plain(u); break;
            case State::Quoted:
                if (u == '"') state_ = State::QuoteInQuoted;
                else Append(u);
                break;
            case State::QuoteInQuoted:
                if (u == '"') {
                    Append(u);
                    state_ = State::Quoted;
                } else {
                    Plain(u);
                }
                break;
        }
    }

    std::vector<std::vector<Text>> Finish() {
        if (pending_) EndRow();
        return std::move(rows_);
    }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    // A unit outside quotes.
    void Plain(char32_t u) {
        if (u == ',') {
            EndField();
        } else if (u == '\r' || u == '\n') {
            EndRow();
            afterCr_ = u == '\r';
        } else {
            Append(u);
            state_ = State::Unquoted;
        }
    }
    void Append(char32_t u) {
        if (field_.size() == maxUnits_) RefuseLongField(path_, rows_.size(), row_.size());
        field_.push_back(static_cast<typename Text::value_type>(u));
    }
    void EndField() {
        if (row_.size() == kSheetCols)
            throw std::runtime_error(path_ + ": row " + std::to_string(rows_.size() + 1) +
                                     " has more than 16,384 columns, the most a sheet holds");
        row_.push_back(std::move(field_));
        field_.clear();
        state_ = State::FieldStart;
    }
    void EndRow() {
        EndField();
        if (rows_.size() == kSheetRows)
            throw std::runtime_error(path_ + " has more than 1,048,576 rows, the most a sheet holds");
        rows_.push_back(std::move(row_));
        row_.clear();
        pending_ = false;
    }

    const std::string& path_;
    const size_t maxUnits_;
    State state_ = State::FieldStart;
    bool afterCr_ = false, pending_ = false;
    Text field_;
    std::vector<Text> row_;
    std::vector<std::vector<Text>> rows_;
};

// Windows-1252's characters for bytes 0x80-0x9F; the five it leaves unused
// read as the code point of the same number, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string FromCp1252(const std::string& bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out[i] = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

using CsvRows = std::vector<std::vector<std::u16string>>;

// Feeds `head`, then every chunk of the rest of `in`, to `put(data, size)`;
// nothing is sought, so that a pipe reads as well as a file.
template <class Put>
void ReadChunks(std::istream& in, const std::string& head, Put put) {
    put(head.data(), head.size());
    std::vector<char> buffer(size_t{1} << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0) put(buffer.data(), static_cast<size_t>(in.gcount()));
    }
}

// A file that starts with UTF-16's byte-order mark, in the byte order it names.
CsvRows ParseUtf16Csv(std::istream& in, const std::string& head, const std::string& path, bool bigEndian) {
    CsvSplitter<std::u16string> split(path, kCellChars);
    int held = -1;  // the first byte of a unit, until its second comes
    ReadChunks(in, head, [&](const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int b = static_cast<unsigned char>(data[i]);
            if (held < 0) {
                held = b;
                continue;
            }
            split.Put(static_cast<char16_t>(bigEndian ? held << 8 | b : b << 8 | held));
            held = -1;
        }
    });
    if (held >= 0) throw std::runtime_error(path + " is UTF-16 by its byte-order mark, but ends in half a character");
    return split.Finish();
}

// A file in bytes: UTF-8 when every field is well-formed UTF-8 (or the file
// starts with UTF-8's byte-order mark, as Excel writes "CSV UTF-8"), else
// Windows-1252, as Excel reads a plain CSV file. The separators are ASCII in
// both, so the fields are split first and decoded after. A file marked
// UTF-8 that is not is refused, naming the first field and byte at fault.
CsvRows ParseByteCsv(std::istream& in, const std::string& head, const std::string& path, bool markedUtf8) {
    // No field within a cell's 32,767 characters takes more than three bytes
    // a character; the exact count is checked once decoded.
    CsvSplitter<std::string> split(path, 3 * kCellChars);
    ReadChunks(in, head, [&](const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) split.Put(static_cast<unsigned char>(data[i]));
    });
    std::vector<std::vector<std::string>> fields = split.Finish();
    bool utf8 = true;
    for (size_t r = 0; r < fields.size() && utf8; ++r) {
        for (size_t c = 0; c < fields[r].size() && utf8; ++c) {
            const size_t bad = xll::FirstInvalidUtf8(fields[r][c]);
            if (bad == std::string::npos) continue;
            if (markedUtf8) {
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(fields[r][c][bad]));
                throw std::runtime_error(FieldPlace(path, r, c) + " holds the byte " + byte +
                                         ", which is not UTF-8, though the file starts with UTF-8's byte-order mark");
            }
            utf8 = false;
        }
    }
    CsvRows rows(fields.size());
    for (size_t r = 0; r < fields.size(); ++r) {
        rows[r].reserve(fields[r].size());
        for (size_t c = 0; c < fields[r].size(); ++c) {
            rows[r].push_back(utf8 ? Utf16(fields[r][c]) : FromCp1252(fields[r][c]));
            if (rows[r].back().size() > kCellChars) RefuseLongField(path, r, c);
            std::string().swap(fields[r][c]);
        }
    }
    return rows;
}

// The fields of a CSV file, row by row, by the encoding its first bytes name.
CsvRows ParseCsv(std::istream& in, const std::string& path) {
    std::string head(3, '\0');
    in.read(head.data(), 3);
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0)
        return ParseUtf16Csv(in, head.substr(2), path, head[0] == '\xFE');
    const bool markedUtf8 = head == "\xEF\xBB\xBF";
    return ParseByteCsv(in, markedUtf8 ? "" : head, path, markedUtf8);
}

Value TypeCsvField(const std::u16string& field) {
    if (field.empty()) return Value();
    // As typed into Excel, a leading apostrophe makes the rest a text ('5 is the text 5).
    if (field[0] == u'\'') return Value::Text(field.substr(1));
    const std::wstring w = xll::WideFromXChars(reinterpret_cast<const XCHAR*>(field.data()), field.size());
    double num;
    if (xll::ParseNumber(w, num)) return Value::Number(num);
    if (xll::EqualsNoCase(w, L"TRUE")) return Value::Bool(true);
    if (xll::EqualsNoCase(w, L"FALSE")) return Value::Bool(false);
    int err = ErrorCodeOf(field);
    if (err >= 0) return Value::Error(err);
    return Value::Text(field);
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
