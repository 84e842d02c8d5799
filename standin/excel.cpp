#include "standin/excel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "standin/formula.h"
#include "standin/functions.h"
#include "toolkit/case_fold.h"
#include "toolkit/per_thread.h"
#include "toolkit/platform.h"
#include "toolkit/text.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace standin {

namespace {

std::atomic<Excel*> gCurrent{nullptr};

struct CallerCell {
    bool set = false;
    IDSHEET sheet = 0;
    XLREF12 area{};
};
XLL_THREAD_LOCAL(CallerCell) tCaller;
XLL_THREAD_LOCAL(bool) tCalculationThread = false;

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

// Stores a CSV field in its cell, typed as Excel types what is entered in a
// cell: a leading apostrophe makes the rest a text ('5 is the text 5); a
// decimal number between spaces and tabs is a number; TRUE and FALSE in any
// ASCII case are logicals, Excel's error texts errors; the rest is text. An
// empty field leaves its cell empty.
void PutCsvField(Sheet& sheet, size_t row, size_t col, std::u16string_view field) {
    const int r = static_cast<int>(row), c = static_cast<int>(col);
    if (field.empty()) return;
    if (field[0] == u'\'') return sheet.SetText(r, c, field.substr(1));
    const size_t first = field.find_first_not_of(u" \t"), last = field.find_last_not_of(u" \t");
    if (first != std::u16string_view::npos) {
        const std::u16string_view number = field.substr(first, last + 1 - first);
        double v;
        if (ScanDecimalNumber(number, v) == number.size() && std::isfinite(v)) return sheet.SetNumber(r, c, v);
    }
    if (AsciiEqualNoCase(field, "TRUE") || AsciiEqualNoCase(field, "FALSE"))
        return sheet.Set(r, c, Value::Bool(field.size() == 4));
    if (const int err = ErrorCodeOf(field); err >= 0) return sheet.Set(r, c, Value::Error(err));
    sheet.SetText(r, c, field);
}

// Splits CSV text into fields, a unit at a time (bytes, or UTF-16 units), as
// Excel and Python's csv read it: a quote opens a quoted field only as a
// field's first character; inside one two quotes are one, and a quote alone
// closes it (what follows up to the comma is kept); anywhere else a quote is
// a character. CR, LF and CRLF end a row outside quotes. Each field goes to
// `sink.Field(row, col, text)` as it ends, so that only the field being read
// is held here. A field longer than `maxUnits` stops the reading at once, so
// that a file without a line break is refused before it fills memory; so
// does a file larger than a sheet.
template <class Unit, class Sink>
class CsvSplitter {
public:
    CsvSplitter(const std::string& path, size_t maxUnits, Sink& sink) : path_(path), maxUnits_(maxUnits), sink_(sink) {}

    void Put(Unit u) {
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

    // Ends the last row, when the file does not end with a line break.
    void Finish() {
        if (pending_) EndRow();
    }

    // The row and column of the field being read.
    size_t Row() const { return row_; }
    size_t Col() const { return col_; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    // A unit outside quotes.
    void Plain(Unit u) {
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
    void Append(Unit u) {
        if (field_.size() == maxUnits_) RefuseLongField(path_, row_, col_);
        field_.push_back(u);
    }
    void EndField() {
        if (col_ == kSheetCols)
            throw std::runtime_error(path_ + ": row " + std::to_string(row_ + 1) +
                                     " has more than 16,384 columns, the most a sheet holds");
        if (row_ == kSheetRows) throw std::runtime_error(path_ + " has more than 1,048,576 rows, the most a sheet holds");
        sink_.Field(row_, col_, std::basic_string_view<Unit>(field_));
        field_.clear();
        ++col_;
        state_ = State::FieldStart;
    }
    void EndRow() {
        EndField();
        ++row_;
        col_ = 0;
        pending_ = false;
    }

    const std::string& path_;
    const size_t maxUnits_;
    Sink& sink_;
    State state_ = State::FieldStart;
    bool afterCr_ = false, pending_ = false;
    std::basic_string<Unit> field_;
    size_t row_ = 0, col_ = 0;
};

// Windows-1252's characters for bytes 0x80-0x9F; the five it leaves unused
// read as the code point of the same number, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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

// A file that starts with UTF-16's byte-order mark, in the byte order it
// names: its units are split and typed as they come.
class Utf16Csv {
public:
    Utf16Csv(Sheet& sheet, const std::string& path) : sheet_(sheet), split_(path, kCellChars, *this) {}
    void Field(size_t row, size_t col, std::u16string_view text) { PutCsvField(sheet_, row, col, text); }
    void Put(char16_t unit) { split_.Put(unit); }
    void Finish() { split_.Finish(); }

private:
    Sheet& sheet_;
    CsvSplitter<char16_t, Utf16Csv> split_;
};

void LoadUtf16Csv(std::istream& in, const std::string& head, const std::string& path, bool bigEndian, Sheet& sheet) {
    Utf16Csv csv(sheet, path);
    int held = -1;  // the first byte of a unit, until its second comes
    ReadChunks(in, head, [&](const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int b = static_cast<unsigned char>(data[i]);
            if (held < 0) {
                held = b;
                continue;
            }
            csv.Put(static_cast<char16_t>(bigEndian ? held << 8 | b : b << 8 | held));
            held = -1;
        }
    });
    if (held >= 0) throw std::runtime_error(path + " is UTF-16 by its byte-order mark, but ends in half a character");
    csv.Finish();
}

// A UTF-8 sequence checked a byte at a time, by the text conversions' own
// reading of UTF-8 once it is whole.
class Utf8Sequence {
public:
    bool empty() const { return size_ == 0; }
    unsigned char lead() const { return bytes_[0]; }
    void clear() { size_ = 0; }
    // Takes a byte beyond ASCII, or any byte while a sequence is open: false
    // when it makes the sequence no UTF-8 (an overlong form, a surrogate,
    // past U+10FFFF, a missing continuation, a byte that starts none).
    bool Step(unsigned char b) {
        if (size_ == 0) {
            length_ = xll::Utf8SequenceLength(b);
            if (length_ < 2) return false;
        } else if ((b & 0xC0) != 0x80) {
            return false;
        }
        bytes_[size_++] = static_cast<char>(b);
        if (size_ < length_) return true;
        char32_t c;
        if (xll::DecodeUtf8(std::string_view(bytes_, static_cast<size_t>(size_)), 0, c) == 0) return false;
        size_ = 0;
        return true;
    }

private:
    char bytes_[4] = {};
    int size_ = 0, length_ = 0;
};

// A file in bytes: UTF-8 when the whole file is well-formed UTF-8 (or it
// starts with UTF-8's byte-order mark, as Excel writes "CSV UTF-8"), else
// Windows-1252, as Excel reads a plain CSV file. The bytes are checked as
// they come, quotes and separators included, and the first byte outside
// UTF-8 decides for Windows-1252. ASCII reads alike in both, so ASCII fields
// are typed as they end; at the end of the first field beyond ASCII the rest
// of the file is read ahead, and kept nowhere, to decide between the two, so
// that every field is stored once, in its encoding. A field longer than a
// cell holds even as UTF-8 (which never reads more characters from the same
// bytes than Windows-1252) is refused before that, at once. A file marked
// UTF-8 that is not is refused, naming the field and the byte at fault.
class ByteCsv {
public:
    // `in` is read ahead and put back where it was, so it must be a file.
    ByteCsv(Sheet& sheet, const std::string& path, std::istream& in, bool markedUtf8)
        // No field within a cell's 32,767 characters takes more than three
        // bytes a character; the exact count is checked once decoded.
        : sheet_(sheet), path_(path), in_(in), split_(path, 3 * kCellChars, *this) {
        if (markedUtf8) encoding_ = Encoding::MarkedUtf8;
    }

    void Put(const char* data, size_t n) {
        chunk_ = std::string_view(data, n);
        chunkSequence_ = sequence_;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char b = static_cast<unsigned char>(data[i]);
            if ((b >= 0x80 || !sequence_.empty()) && (encoding_ == Encoding::Open || encoding_ == Encoding::MarkedUtf8))
                Check(b);
            split_.Put(static_cast<char>(b));
        }
    }

    void Finish() {
        if (!sequence_.empty()) NotUtf8();  // the file ends inside a sequence
        chunk_ = {};  // every byte is split but the last field's end
        chunkSequence_ = sequence_;
        split_.Finish();
        if (encoding_ == Encoding::Open) encoding_ = Encoding::Utf8;
    }

    void Field(size_t row, size_t col, std::string_view bytes) {
        if (encoding_ == Encoding::Open && std::any_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; })) {
            // Its characters as UTF-8 (a four-byte sequence is two UTF-16 units),
            // well-formed so far: the fewest it can have.
            size_t units = 0;
            for (const char byte : bytes) {
                const unsigned char b = static_cast<unsigned char>(byte);
                units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
            }
            if (units > kCellChars) RefuseLongField(path_, row, col);
            DecideAhead();
        }
        Store(row, col, bytes);
    }

private:
    enum class Encoding { Open, Utf8, MarkedUtf8, Cp1252 };

    // One byte of a sequence beyond ASCII, checked when the sequence is whole
    // or cut short (apart from the loop over the bytes, which ASCII passes).
    [[gnu::noinline]] void Check(unsigned char b) {
        if (sequence_.empty()) {
            sequenceRow_ = split_.Row();
            sequenceCol_ = split_.Col();
        }
        if (!sequence_.Step(b)) NotUtf8(sequence_.empty() ? b : -1);
    }

    // The sequence begun (or the byte `lead`, when none is) is no UTF-8.
    void NotUtf8(int lead = -1) {
        const unsigned char byte = lead >= 0 ? static_cast<unsigned char>(lead) : sequence_.lead();
        if (encoding_ == Encoding::MarkedUtf8) {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", byte);
            throw std::runtime_error(FieldPlace(path_, sequenceRow_, sequenceCol_) + " holds the byte " + text +
                                     ", which is not UTF-8, though the file starts with UTF-8's byte-order mark");
        }
        sequence_.clear();
        encoding_ = Encoding::Cp1252;
    }

    // Decides the encoding on the bytes not split yet: the chunk at hand
    // (checked again from its start, which costs the loop over the bytes
    // nothing), then the file, which is put back where it was.
    void DecideAhead() {
        Utf8Sequence sequence = chunkSequence_;
        bool utf8 = true;
        const auto check = [&](const char* from, const char* to) {
            for (; utf8 && from < to; ++from) {
                const unsigned char b = static_cast<unsigned char>(*from);
                if (b >= 0x80 || !sequence.empty()) utf8 = sequence.Step(b);
            }
        };
        check(chunk_.data(), chunk_.data() + chunk_.size());
        if (utf8 && in_) {
            const std::streampos at = in_.tellg();
            std::vector<char> buffer(size_t{1} << 16);
            while (utf8 && in_) {
                in_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                check(buffer.data(), buffer.data() + in_.gcount());
            }
            in_.clear();
            in_.seekg(at);
            if (!in_) throw std::runtime_error("cannot read " + path_ + " again to decide its encoding");
        }
        encoding_ = utf8 && sequence.empty() ? Encoding::Utf8 : Encoding::Cp1252;
        if (encoding_ == Encoding::Cp1252) sequence_.clear();
    }

    void Store(size_t row, size_t col, std::string_view bytes) {
        text_.clear();
        if (encoding_ == Encoding::Cp1252) {
            for (const char byte : bytes) {
                const unsigned char b = static_cast<unsigned char>(byte);
                text_.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
            }
        } else {  // UTF-8, well-formed by now (or ASCII while the encoding is open)
            for (size_t i = 0; i < bytes.size();) {
                char32_t c = 0xFFFD;
                const int len = xll::DecodeUtf8(bytes, i, c);
                xll::AppendCodePoint(text_, c);
                i += len ? static_cast<size_t>(len) : 1;
            }
        }
        if (text_.size() > kCellChars) RefuseLongField(path_, row, col);
        PutCsvField(sheet_, row, col, text_);
    }

    Sheet& sheet_;
    const std::string& path_;
    std::istream& in_;
    CsvSplitter<char, ByteCsv> split_;
    Encoding encoding_ = Encoding::Open;
    Utf8Sequence sequence_;  // the UTF-8 sequence being checked
    size_t sequenceRow_ = 0, sequenceCol_ = 0;  // the field its first byte is in
    std::string_view chunk_;     // the bytes at hand, being split
    Utf8Sequence chunkSequence_;  // the sequence open before them
    std::u16string text_;  // the field being stored, decoded
};

// Loads a CSV file into `sheet`, by the encoding its first bytes name.
void LoadCsvInto(std::istream& in, const std::string& path, Sheet& sheet) {
    std::string head(3, '\0');
    in.read(head.data(), 3);
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0)
        return LoadUtf16Csv(in, head.substr(2), path, head[0] == '\xFE', sheet);
    const bool markedUtf8 = head == "\xEF\xBB\xBF";
    ByteCsv csv(sheet, path, in, markedUtf8);
    ReadChunks(in, markedUtf8 ? "" : head, [&](const char* data, size_t n) { csv.Put(data, n); });
    csv.Finish();
}

// Why `path` names nothing a sheet is read from, or "" when it is a file (or
// nothing, which opening it tells). Anything but a file is refused before it
// is opened: a pipe or a serial port can keep a reader waiting for ever, and
// /dev/zero never ends. On Windows a device name such as nul.csv, aux.csv or
// com1.csv names the device in every folder, so the path's full form is
// asked for, and what it names opened only to ask its type.
std::string NotAFile(const std::string& path) {
    const std::string device = path + " is a device or a pipe, not a CSV file";
    const std::string folder = path + " is a folder, not a CSV file";
#if defined(_WIN32)
    const std::wstring wide = xll::WideFromUtf8(path);
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > 0 && n < full.size() && std::wstring_view(full.data(), n).starts_with(L"\\\\.\\")) return device;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return folder;
    // No attributes is not yet nothing: Wine has none for a unix device or
    // FIFO (/dev/null is Z:\dev\null), and still opens it.
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";  // nothing there: opening it tells
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? "" : device;
#else
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return "";
    if (S_ISDIR(status.st_mode)) return folder;
    return S_ISREG(status.st_mode) ? "" : device;
#endif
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
    if (const std::string refusal = NotAFile(path); !refusal.empty()) throw std::runtime_error(refusal);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    Sheet& sheet = AddSheet(book, name);
    try {
        LoadCsvInto(in, path, sheet);
    } catch (...) {
        std::unique_lock lock(sheetsMutex_);  // a file refused leaves no sheet
        sheets_.erase(std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &sheet; }));
        throw;
    }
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

std::shared_ptr<const Registration> Excel::FindRegistration(std::u16string_view name) const {
    const std::u16string key = FoldCase(name);
    std::lock_guard lock(mutex_);
    const auto found = registeredByName_.find(key);
    return found == registeredByName_.end() ? nullptr : found->second;
}

std::vector<Registration> Excel::Unregistrations() const {
    std::lock_guard lock(mutex_);
    return unregistrations_;
}

std::vector<Registration> Excel::Registered() const {
    std::lock_guard lock(mutex_);
    std::vector<Registration> registered;
    for (const Registration& r : registrations_)
        if (std::none_of(unregistrations_.begin(), unregistrations_.end(), [&](const Registration& u) {
                return !u.args.empty() && !u.args[0].cells.empty() && u.args[0].cells[0].num == r.registerId;
            }))
            registered.push_back(r);
    return registered;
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
                registeredByName_[FoldCase(reg.Text(3))] = std::make_shared<const Registration>(reg);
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
