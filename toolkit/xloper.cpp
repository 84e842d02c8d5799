/*
 * Wraps Excel's XLOPER12 values and hands them back to Excel. CXlOper records whether its memory
 * belongs to no one, to the add-in or to Excel, and frees it to match. An add-in array is one
 * calloc block: a header before the cells, with cell texts packed into chunks chained from the
 * header. Every cell and every shown text draws on a byte budget taken from the global answer
 * budget, and overspending throws #NUM!. CXlCell and the bulk copy, fill and share routines write
 * through that header after checking bounds. Results leave through per-thread slots, freed on the
 * thread's next hand-back or at its end.
 */
#include "toolkit/xloper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

#include "toolkit/host.h"
#include "toolkit/per_thread.h"

namespace xll {

namespace {

// ------------------------------------------------------------ add-in memory
//
// An array block: [ArrayHeader][cells...]; texts of the cells live in chunks
// chained from the header. A scalar text is one allocation: [length][chars].

struct TextChunk {
    // Chunks form a singly linked list, newest first, headed by ArrayHeader::chunks;
    // FreeArrayBlock walks it.
    TextChunk* next;
    size_t used;  // in XCHARs
    // Also in XCHARs; a chunk's free room is cap minus used.
    size_t cap;
    // Variable tail: each allocation adds cap XCHARs to sizeof(TextChunk), so data holds at least
    // cap units.
    XCHAR data[1];
};

// The 16-byte alignment makes the header's size a multiple of 16, so the cells placed right after
// it in the same block keep that alignment.
struct alignas(16) ArrayHeader {
    TextChunk* chunks;
    size_t cells;
    // What is left of the answer budget: every cell and every text a cell
    // shows (each cell sharing a text counted again) is taken from it.
    int64_t left;
};

// Steps back over the header. Valid only for cells that came from AllocCells, never for Excel's
// arrays.
ArrayHeader* HeaderOf(XLOPER12* cells) {
    return reinterpret_cast<ArrayHeader*>(reinterpret_cast<char*>(cells) - sizeof(ArrayHeader));
}

// Process-wide ceiling, read when each array is allocated. Changing it affects only later arrays,
// because each array keeps its own remainder in its header.
std::atomic<int64_t> gAnswerBudget{kAnswerBudgetBytes};

constexpr int64_t kCellBytes = sizeof(XLOPER12);
constexpr int64_t kUnitBytes = sizeof(XCHAR);

// Takes `times` texts of `units` units each (length unit included) from the
// budget of array `base`; past it the answer is #NUM!, before the texts are
// stored.
void SpendText(XLOPER12* base, size_t units, size_t times = 1) {
    if (units == 0 || times == 0) return;
    ArrayHeader* h = HeaderOf(base);
    const int64_t bytes = static_cast<int64_t>(units) * kUnitBytes;
    // With several shares, bytes times times could overflow int64, so bytes is compared with left
    // divided by times first. Example: left 1000, bytes 300, times 4: 300 > 250 throws before
    // anything is subtracted.
    if (times > 1 && bytes > h->left / static_cast<int64_t>(times)) ThrowOverBudget();
    h->left -= bytes * static_cast<int64_t>(times);
    // A single share, or a product that passed the division test, is checked after subtracting; a
    // negative remainder means over budget.
    if (h->left < 0) ThrowOverBudget();
}

// Units a cell's text takes (its length unit included); 0 for other cells.
size_t TextUnitsOf(const XLOPER12& cell) {
    // The + 1 counts the length unit in front of the characters. Example: "abc" takes 4 units.
    return (cell.xltype & xltypeMask) == xltypeStr ? StrViewOf(cell).size() + 1 : 0;
}

// The cells of an array, zeroed, their count taken from the answer budget
// (#NUM! past it); null when memory runs out.
XLOPER12* AllocCells(size_t count, TextChunk* chunks = nullptr) {
    // A relaxed load is enough: the budget is a plain setting read once, and no other data is
    // published through it.
    const int64_t budget = gAnswerBudget.load(std::memory_order_relaxed);
    // Dividing the budget, rather than multiplying count, keeps a huge count from overflowing.
    // Example: a budget worth exactly 10 cells accepts 10 and throws at 11.
    if (count > static_cast<size_t>(budget / kCellBytes)) ThrowOverBudget();
    // calloc zeroes the header and every cell, so each cell starts with xltype 0 and no text
    // pointer.
    void* block = std::calloc(1, sizeof(ArrayHeader) + count * sizeof(XLOPER12));
    // Running out of memory gives null here, unlike the over-budget case, which throws; callers
    // decide what to do.
    if (!block) return nullptr;
    auto* h = static_cast<ArrayHeader*>(block);
    h->chunks = chunks;
    h->cells = count;
    // The array's own budget starts as the global budget less its cells, and every text is charged
    // against this remainder.
    h->left = budget - static_cast<int64_t>(count) * kCellBytes;
    return reinterpret_cast<XLOPER12*>(h + 1);
}

// Room for a length-prefixed text of n units inside an array block, shown
// by `shownBy` cells (sharing it): counted against the array's budget.
XCHAR* AllocArrayText(XLOPER12* base, size_t n, size_t shownBy = 1) {
    ArrayHeader* h = HeaderOf(base);
    size_t need = n + 1;
    // Charged before any allocation, so an over-budget text throws with nothing added to the
    // chain.
    SpendText(base, need, shownBy);
    TextChunk* c = h->chunks;
    // A text never spans chunks. When the newest chunk lacks room, a new one becomes the head and
    // the old one's leftover stays unused.
    if (!c || c->cap - c->used < need) {
        size_t prev = c ? c->cap : 0;
        // Doubles the previous capacity, kept between 2048 and 1048576 units but never smaller
        // than the text. Example: a previous cap of 2048 gives 4096; the first chunk for a 10-unit
        // text gets 2048; a need of 3000000 gets exactly that.
        size_t cap = std::max<size_t>(need, std::clamp<size_t>(prev * 2, 2048, 1 << 20));
        auto* nc = static_cast<TextChunk*>(std::malloc(sizeof(TextChunk) + cap * sizeof(XCHAR)));
        // Unlike AllocCells, running out of memory here throws std::bad_alloc.
        if (!nc) throw std::bad_alloc();
        nc->next = c;
        nc->used = 0;
        nc->cap = cap;
        h->chunks = nc;
        c = nc;
    }
    XCHAR* p = c->data + c->used;
    c->used += need;
    return p;
}

// Makes sure the next `units` XCHARs of texts fit in one chunk.
void ReserveArrayText(XLOPER12* base, size_t units) {
    // Adds a chunk of exactly units when the head lacks room. It charges no budget, so callers
    // check first, as CopyFrom does.
    ArrayHeader* h = HeaderOf(base);
    if (h->chunks && h->chunks->cap - h->chunks->used >= units) return;
    auto* nc = static_cast<TextChunk*>(std::malloc(sizeof(TextChunk) + units * sizeof(XCHAR)));
    if (!nc) throw std::bad_alloc();
    nc->next = h->chunks;
    nc->used = 0;
    nc->cap = units;
    h->chunks = nc;
}

// Frees every text chunk, then the block that holds the header and the cells.
void FreeArrayBlock(XLOPER12* cells) {
    ArrayHeader* h = HeaderOf(cells);
    for (TextChunk* c = h->chunks; c;) {
        TextChunk* n = c->next;
        std::free(c);
        c = n;
    }
    std::free(h);
}

// One malloc holds the length unit plus n characters; FreeDllMemory12 releases it with std::free.
XCHAR* AllocScalarText(size_t n) {
    auto* p = static_cast<XCHAR*>(std::malloc((n + 1) * sizeof(XCHAR)));
    if (!p) throw std::bad_alloc();
    return p;
}

// Longer texts are cut, not refused.
size_t ClampTextLength(size_t n) { return std::min<size_t>(n, kMaxTextLength); }

// Only these three types point at separate memory; other types, single-area references included,
// are held inline.
bool HasMemory(const XLOPER12& op) {
    DWORD t = op.xltype & xltypeMask;
    return t == xltypeStr || t == xltypeMulti || t == xltypeRef;
}

// Writes a length-prefixed copy of `text` into `dst` (room for n + 1 units).
void PutText(XCHAR* dst, XStringView text) {
    // The length is stored in the first unit as a single XCHAR.
    dst[0] = static_cast<XCHAR>(text.size());
    if (!text.empty()) std::memcpy(dst + 1, text.data(), text.size() * sizeof(XCHAR));
}

// The order Compare uses: numbers (integer and double alike), then texts, booleans, references,
// errors, arrays, missing and nil, with any other type last.
int TypeRank(DWORD t) {
    switch (t) {
        case xltypeNum:
        case xltypeInt: return 0;
        case xltypeStr: return 1;
        case xltypeBool: return 2;
        case xltypeRef:
        case xltypeSRef: return 3;
        case xltypeErr: return 4;
        case xltypeMulti: return 5;
        case xltypeMissing: return 6;
        case xltypeNil: return 7;
        default: return 8;
    }
}

bool ParseXNumber(XStringView s, double& out) {
    return ParseNumber(WideFromXChars(s.data(), s.size()), out);
}

// ASCII-only case folding of the value, so word must be given in lowercase. Example: "TRUE" and
// "True" match "true".
bool IsWordNoCase(XStringView s, const char* word) {
    size_t n = std::strlen(word);
    if (s.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        XCHAR c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<XCHAR>(c + 32);
        if (c != static_cast<XCHAR>(word[i])) return false;
    }
    return true;
}

// Sets a cell (inside array `base`) to a copy of scalar `v`; a text is
// counted as shown by `shownBy` cells, the copies of this one.
void SetCellScalar(XLOPER12* cell, XLOPER12* base, const XLOPER12& v, size_t shownBy = 1) {
    // Masking drops the flag bits, so a value marked for freeing copies as its bare type.
    DWORD t = v.xltype & xltypeMask;
    if (t == xltypeStr) {
        XStringView s = StrViewOf(v);
        // A text gets its own copy in the array's storage; it is stored once but charged shownBy
        // times.
        XCHAR* p = AllocArrayText(base, s.size(), shownBy);
        PutText(p, s);
        cell->val.str = p;
        cell->xltype = xltypeStr;
    } else if (t == xltypeMulti || t == xltypeRef || t == xltypeSRef || t == xltypeFlow || t == xltypeBigData) {
        // Arrays and references are refused as cell contents and throw instead of being copied.
        throw CXlBadOperTypeException(kNotScalarMessage);
    } else if (t == 0) {
        cell->xltype = 0;
    } else {
        // Any other scalar is copied by value.
        cell->val = v.val;
        cell->xltype = t;
    }
}

}  // namespace

// Over budget comes out as Excel's #NUM! through the error-exception path.
void ThrowOverBudget() { throw CXlErrorException(xlerrNum); }

int64_t AnswerBudgetBytes() { return gAnswerBudget.load(std::memory_order_relaxed); }

void SetAnswerBudgetBytes(int64_t bytes) { gAnswerBudget.store(bytes, std::memory_order_relaxed); }

// Frees according to type and leaves the value nil. Only strings, arrays and multi-area references
// hold add-in memory.
void FreeDllMemory12(XLOPER12& op) {
    switch (op.xltype & xltypeMask) {
        case xltypeStr: std::free(op.val.str); break;
        // Arrays go through FreeArrayBlock, so an array given here must have come from AllocCells.
        case xltypeMulti: FreeArrayBlock(op.val.array.lparray); break;
        case xltypeRef: std::free(op.val.mref.lpmref); break;
        default: break;
    }
    op.xltype = xltypeNil;
}

void FreeDllMemory4(XLOPER& op) {
    // Old-form values are built as one block each.
    switch (op.xltype & xltypeMask) {
        case xltypeStr: std::free(op.val.str); break;
        case xltypeMulti: std::free(op.val.array.lparray); break;
        case xltypeRef: std::free(op.val.mref.lpmref); break;
        default: break;
    }
    op.xltype = xltypeNil;
}

// ------------------------------------------------------------ reads

template <class D>
bool XlValueReads<D>::ToBool() const {
    // Text counts as TRUE or FALSE in any letter case; otherwise it is a number, true when
    // nonzero. Unparsable text, errors and other types are false. Example: "0.0" and "yes" are
    // both false.
    switch (Type()) {
        case xltypeNum:
        case xltypeInt: return Num() != 0;
        case xltypeBool: return Bool();
        case xltypeStr: {
            XStringView s = StrView();
            if (IsWordNoCase(s, "true")) return true;
            if (IsWordNoCase(s, "false")) return false;
            double v;
            return ParseXNumber(s, v) && v != 0;
        }
        default: return false;
    }
}

template <class D>
double XlValueReads<D>::ToNum() const {
    // Booleans give 1 or 0, texts parse or give 0, and other types give 0.
    switch (Type()) {
        case xltypeNum:
        case xltypeInt: return Num();
        case xltypeBool: return Bool() ? 1.0 : 0.0;
        case xltypeStr: {
            double v;
            return ParseXNumber(StrView(), v) ? v : 0.0;
        }
        default: return 0.0;
    }
}

template <class D>
int XlValueReads<D>::ToInt() const {
    // Truncates toward zero. Anything outside int's range, including NaN, gives 0. Example: -2.7
    // gives -2; 3e9 gives 0.
    double v = std::trunc(ToNum());
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return 0;
    return static_cast<int>(v);
}

template <class D>
std::wstring XlValueReads<D>::ToText() const {
    switch (Type()) {
        case xltypeNum:
        case xltypeInt: return NumberToFixedText(Num());
        case xltypeBool: return Bool() ? L"TRUE" : L"FALSE";
        case xltypeStr: return Text();
        default: return L"";
    }
}

template <class D>
int XlValueReads<D>::Compare(const XlValueReads& other) const {
    // Values of different ranks order by TypeRank alone, so any number sorts before any text.
    int ra = TypeRank(Type()), rb = TypeRank(other.Type());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (Type()) {
        case xltypeNum:
        case xltypeInt: {
            double a = Num(), b = other.Num();
            return a < b ? -1 : a > b ? 1 : 0;
        }
        case xltypeStr: {
            XStringView a = StrView(), b = other.StrView();
            // Texts order by length first, then by code unit, so "b" sorts before "aa"; the
            // comparison is case-sensitive.
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            int c = a.compare(b);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // FALSE sorts before TRUE.
        case xltypeBool: return static_cast<int>(Bool()) - static_cast<int>(other.Bool());
        case xltypeErr: return Err() < other.Err() ? -1 : Err() > other.Err() ? 1 : 0;
        // References, arrays and other types of equal rank compare as equal.
        default: return 0;
    }
}

// Explicit instantiations: the template bodies live only in this file, for these two types.
template class XlValueReads<CXlOper>;
template class XlValueReads<CXlCell>;

// ------------------------------------------------------------ cells

void CXlCell::SetNum(double v) {
    // A cell's old text is not freed; it stays in the array's chunks until the whole block goes.
    cell_->val.num = v;
    cell_->xltype = xltypeNum;
}
void CXlCell::SetBool(bool v) {
    cell_->val.xbool = v ? 1 : 0;
    cell_->xltype = xltypeBool;
}
void CXlCell::SetErr(int code) {
    cell_->val.err = code;
    cell_->xltype = xltypeErr;
}
void CXlCell::SetNil() { cell_->xltype = xltypeNil; }

void CXlCell::SetText(XStringView text) {
    // A cell with no array base, such as one handed out by CellOutOfLine, can be read but throws
    // when text is written.
    if (!base_) throw CXlBadOperTypeException(L"The array cannot be written");
    // Clamped before allocating, so the budget is charged only for the stored length.
    text = text.substr(0, ClampTextLength(text.size()));
    XCHAR* p = AllocArrayText(base_, text.size());
    PutText(p, text);
    cell_->val.str = p;
    cell_->xltype = xltypeStr;
}

#if !defined(_WIN32)
void CXlCell::SetText(std::wstring_view text) {
    if (!base_) throw CXlBadOperTypeException(L"The array cannot be written");
    // When the converted length fits, the text is written straight into the array; otherwise a
    // converted copy is cut to n units.
    size_t n = ClampTextLength(XCharLength(text));
    XCHAR* p = AllocArrayText(base_, n);
    if (n == XCharLength(text)) {
        WriteXChars(text, p + 1);
    } else {
        std::u16string s = XCharsFromWide(text);
        std::memcpy(p + 1, s.data(), n * sizeof(XCHAR));
    }
    // The length unit is written last, after the characters.
    p[0] = static_cast<XCHAR>(n);
    cell_->val.str = p;
    cell_->xltype = xltypeStr;
}
#endif

// Charges the budget for a text another cell already shows, without copying it; a non-text costs
// nothing.
void CXlCell::ShareText(const XLOPER12& text) { SpendText(base_, TextUnitsOf(text)); }

void CXlCell::AssignWithMemory(const XLOPER12& value) {
    if (!base_) throw CXlBadOperTypeException(L"The array cannot be written");
    SetCellScalar(cell_, base_, value);
}

// ------------------------------------------------------------ values

CXlOper::CXlOper(const CXlOper& other) : CXlOper() { CopyFrom(other.op_); }

// Takes the value and its ownership and resets the source, so the memory is freed only once.
CXlOper::CXlOper(CXlOper&& other) noexcept : op_(other.op_), owner_(other.owner_) { other.Reset(); }

// Copy first, then move: if the copy throws, this object keeps its old value.
CXlOper& CXlOper::operator=(const CXlOper& other) {
    if (this != &other) {
        CXlOper copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CXlOper& CXlOper::operator=(CXlOper&& other) noexcept {
    if (this != &other) {
        // The old value is freed before the new one is taken over.
        Free();
        op_ = other.op_;
        owner_ = other.owner_;
        other.Reset();
    }
    return *this;
}

// Borrows the argument without setting an owner, so this object frees nothing. Ret12 copies such a
// value before handing it back.
CXlOper CXlOper::FromArg12(const XLOPER12* arg) {
    CXlOper x;
    if (arg) {
        x.op_ = *arg;
        x.op_.xltype &= xltypeMask;
    }
    return x;
}

// Memory-holding answers from Excel keep Owner::Excel, so Free returns them through xlFree.
CXlOper CXlOper::FromExcelResult(const XLOPER12& result) {
    CXlOper x;
    x.op_ = result;
    x.op_.xltype &= xltypeMask;
    x.owner_ = HasMemory(x.op_) ? Owner::Excel : Owner::None;
    return x;
}

// Converts an old-form argument into a new value owned by the add-in; an unknown type becomes
// #VALUE!.
CXlOper CXlOper::FromArg4(const XLOPER* arg) {
    CXlOper x;
    if (!arg) return x;
    const XLOPER& a = *arg;
    auto scalar = [](const XLOPER& v, CXlOper& out) {
        switch (v.xltype & xltypeMask) {
            case xltypeNum: out.SetNum(v.val.num); break;
            case xltypeInt: out.SetNum(v.val.w); break;
            case xltypeBool: out.SetBool(v.val.xbool != 0); break;
            case xltypeErr: out.SetErr(v.val.err); break;
            case xltypeMissing: out.SetMissing(); break;
            case xltypeNil: out.SetNil(); break;
            case xltypeStr: {
                // An old-form text carries its byte length in the first char; a null pointer reads
                // as empty.
                auto n = v.val.str ? static_cast<unsigned char>(v.val.str[0]) : 0;
                out.SetText(WideFromNarrow(std::string_view(n ? v.val.str + 1 : "", n)));
                break;
            }
            default: out.SetErr(xlerrValue); break;
        }
    };
    switch (a.xltype & xltypeMask) {
        case xltypeMulti: {
            int rows = a.val.array.rows, cols = a.val.array.columns;
            // A failed AllocArray, including for an empty or oversized shape, leaves x empty
            // instead of throwing.
            if (!x.AllocArray(rows, cols)) return x;
            for (int i = 0; i < rows * cols; ++i) {
                CXlOper c;
                scalar(a.val.array.lparray[i], c);
                x.Cell(i / cols, i % cols).AssignCell(c.op_);
            }
            break;
        }
        case xltypeSRef: {
            const XLREF& r = a.val.sref.ref;
            x.op_.xltype = xltypeSRef;
            x.op_.val.sref.count = 1;
            // A single-area reference needs no allocation; its rows and columns widen into the 12
            // form.
            x.op_.val.sref.ref = XLREF12{r.rwFirst, r.rwLast, r.colFirst, r.colLast};
            break;
        }
        case xltypeRef: {
            const XLMREF* m = a.val.mref.lpmref;
            int n = m ? m->count : 0;
            // XLMREF12 holds one area inline, so n areas need n-1 more; with zero areas, or no
            // table, room for one area is still allocated.
            auto* mr = static_cast<XLMREF12*>(std::malloc(sizeof(XLMREF12) + std::max(0, n - 1) * sizeof(XLREF12)));
            if (!mr) throw std::bad_alloc();
            mr->count = static_cast<WORD>(n);
            for (int i = 0; i < n; ++i) {
                const XLREF& r = m->reftbl[i];
                mr->reftbl[i] = XLREF12{r.rwFirst, r.rwLast, r.colFirst, r.colLast};
            }
            x.op_.xltype = xltypeRef;
            x.op_.val.mref.lpmref = mr;
            x.op_.val.mref.idSheet = a.val.mref.idSheet;
            // The table belongs to the add-in and is freed with std::free.
            x.owner_ = Owner::Dll;
            break;
        }
        default: scalar(a, x); break;
    }
    return x;
}

// A one-area multi-reference on sheet, owned by the add-in.
CXlOper CXlOper::Ref(IDSHEET sheet, const XLREF12& area) {
    CXlOper x;
    auto* mr = static_cast<XLMREF12*>(std::malloc(sizeof(XLMREF12)));
    if (!mr) throw std::bad_alloc();
    mr->count = 1;
    mr->reftbl[0] = area;
    x.op_.xltype = xltypeRef;
    x.op_.val.mref.lpmref = mr;
    x.op_.val.mref.idSheet = sheet;
    x.owner_ = Owner::Dll;
    return x;
}

// Acts by owner: add-in memory is freed here, Excel's goes back through xlFree, and a borrowed
// value is only forgotten.
void CXlOper::Free() {
    if (owner_ == Owner::Dll) {
        FreeDllMemory12(op_);
    } else if (owner_ == Owner::Excel) {
        XLOPER12 tmp = op_;
        LPXLOPER12 p = &tmp;
        Excel12v(xlFree, nullptr, 1, &p);
    }
    Reset();
}

void CXlOper::SetNum(double v) {
    Free();
    op_.val.num = v;
    op_.xltype = xltypeNum;
}

void CXlOper::SetBool(bool v) {
    Free();
    op_.val.xbool = v ? 1 : 0;
    op_.xltype = xltypeBool;
}

void CXlOper::SetErr(int code) {
    Free();
    op_.val.err = code;
    op_.xltype = xltypeErr;
}

void CXlOper::SetNil() {
    Free();
    op_.xltype = xltypeNil;
}

void CXlOper::SetMissing() {
    Free();
    op_.xltype = xltypeMissing;
}

// The new text is built before the old value is freed, so a text that points into this object's
// own string stays readable while it is copied, and an allocation failure leaves the old value in
// place.
void CXlOper::SetText(XStringView text) {
    text = text.substr(0, ClampTextLength(text.size()));
    XCHAR* p = AllocScalarText(text.size());
    PutText(p, text);
    Free();
    op_.val.str = p;
    op_.xltype = xltypeStr;
    owner_ = Owner::Dll;
}

#if !defined(_WIN32)
void CXlOper::SetText(std::wstring_view text) {
    // Converted to XCHARs first; the clamp happens in the XStringView overload.
    std::u16string s = XCharsFromWide(text);
    SetText(XStringView(reinterpret_cast<const XCHAR*>(s.data()), s.size()));
}
#endif

// Frees first, so a false answer leaves the object empty. Rows and columns must each lie between 1
// and the sheet maxima; AllocCells charges their product to the budget.
bool CXlOper::AllocArray(int64_t rows, int64_t cols, const CXlOper* fill) {
    Free();
    if (rows <= 0 || cols <= 0 || rows > kMaxRows || cols > kMaxCols) return false;
    size_t count = static_cast<size_t>(rows * cols);
    XLOPER12* cells = AllocCells(count);
    if (!cells) return false;
    op_.val.array.lparray = cells;
    op_.val.array.rows = static_cast<RW>(rows);
    op_.val.array.columns = static_cast<COL>(cols);
    op_.xltype = xltypeMulti;
    owner_ = Owner::Dll;
    // An unset fill, or none at all, leaves the cells zeroed.
    if (fill && fill->IsInitialized()) {
        if (fill->IsStr()) {
            // One shared copy of the fill text serves every cell.
            XStringView s = fill->StrView();
            // Stored once but charged count times. Example: a 100 by 10 fill of "ab" stores 3
            // units and charges 3000.
            XCHAR* p = AllocArrayText(cells, s.size(), count);
            PutText(p, s);
            for (size_t i = 0; i < count; ++i) {
                cells[i].val.str = p;
                cells[i].xltype = xltypeStr;
            }
        } else {
            // SetCellScalar throws for an array or reference fill; otherwise the prepared value is
            // copied into every cell.
            XLOPER12 v{};
            SetCellScalar(&v, cells, fill->op_);
            for (size_t i = 0; i < count; ++i) cells[i] = v;
        }
    }
    return true;
}

namespace {

// Throws unless `op` is an add-in array holding the rows x cols rectangle at
// (top, left); answers the array's first cell.
XLOPER12* RectangleBase(const XLOPER12& op, CXlOper::Owner owner, int top, int left, int rows, int cols) {
    // The rectangle must lie inside the add-in's own array, so Excel's or borrowed arrays throw
    // too. The int64 sums keep top + rows from overflowing.
    const bool inside = (op.xltype & xltypeMask) == xltypeMulti && owner == CXlOper::Owner::Dll && top >= 0 &&
                        left >= 0 && int64_t{top} + rows <= op.val.array.rows &&
                        int64_t{left} + cols <= op.val.array.columns;
    if (!inside) throw CXlOutOfRangeException(L"Array index out of range");
    return op.val.array.lparray;
}

// Units the texts of `cols` cells take in an array's text storage.
size_t TextUnitsOf(const XLOPER12* in, int cols) {
    size_t units = 0;
    for (int c = 0; c < cols; ++c) units += TextUnitsOf(in[c]);
    return units;
}

// Copies `cols` plain cells to `out`, laying their texts one after another
// from `text`, which it moves past them; an array or reference cell throws as
// a cell assignment does.
void CopyPlainCells(XLOPER12* out, const XLOPER12* in, int cols, XCHAR*& text) {
    // text must already hold room for every text in the run. Each text is written at the cursor,
    // and the cursor then moves past its length unit and characters.
    for (int c = 0; c < cols; ++c) {
        const DWORD t = in[c].xltype & xltypeMask;
        if (t == xltypeStr) {
            const XStringView s = StrViewOf(in[c]);
            PutText(text, s);
            out[c].val.str = text;
            out[c].xltype = xltypeStr;
            text += s.size() + 1;
        } else if (t == xltypeMulti || t == xltypeRef || t == xltypeSRef || t == xltypeFlow ||
                   t == xltypeBigData) {
            throw CXlBadOperTypeException(kNotScalarMessage);
        } else {
            out[c].val = in[c].val;
            out[c].xltype = t;
        }
    }
}

// Copies a row of `cols` plain cells to `out` in array `base`, its texts
// taking one run of the array's text storage.
void CopyPlainRow(XLOPER12* base, XLOPER12* out, const XLOPER12* in, int cols) {
    // One allocation holds the row's texts. AllocArrayText adds one length unit itself, hence
    // units - 1. Example: "ab" and "c" need 3 + 2 = 5 units, asked for as 4.
    const size_t units = TextUnitsOf(in, cols);
    XCHAR* text = units ? AllocArrayText(base, units - 1) : nullptr;
    CopyPlainCells(out, in, cols, text);
}

}  // namespace

// Copies rows x cols cells from a source whose rows lie stride cells apart into the array at (top,
// left).
void CXlOper::CopyCellsIn(int top, int left, const XLOPER12* from, int rows, int cols, size_t stride) {
    if (rows <= 0 || cols <= 0) return;
    XLOPER12* base = RectangleBase(op_, owner_, top, left, rows, cols);
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    // A slab of rows at a time, small enough to stay in the processor's
    // caches between its two passes: the room for its texts first, as one
    // run, then each cell.
    const int slabRows = std::max(1, (1 << 14) / cols);
    for (int slab = 0; slab < rows; slab += slabRows) {
        const int end = std::min(rows, slab + slabRows);
        size_t units = 0;
        for (int i = slab; i < end; ++i) units += TextUnitsOf(from + i * stride, cols);
        // The texts of each slab take one run, asked for with the same units - 1 as CopyPlainRow.
        XCHAR* text = units ? AllocArrayText(base, units - 1) : nullptr;
        for (int i = slab; i < end; ++i) CopyPlainCells(base + (top + i) * width + left, from + i * stride, cols, text);
    }
}

void CXlOper::FillCells(int top, int left, int rows, int cols, const XLOPER12& value) {
    if (rows <= 0 || cols <= 0) return;
    // Every cell of the rectangle gets the same prepared value; a text is stored once and shared.
    XLOPER12* base = RectangleBase(op_, owner_, top, left, rows, cols);
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    XLOPER12 v{};
    SetCellScalar(&v, base, value, static_cast<size_t>(rows) * cols);  // a text: one copy for every cell
    for (int i = 0; i < rows; ++i) {
        XLOPER12* out = base + (top + i) * width + left;
        std::fill(out, out + cols, v);
    }
}

// Repeats the rows x cols block at (fromTop, fromLeft) down times across times, starting at (top,
// left), sharing text pointers rather than copying the texts.
void CXlOper::ShareCellsIn(int top, int left, int fromTop, int fromLeft, int rows, int cols, int down, int across) {
    if (rows <= 0 || cols <= 0 || down <= 0 || across <= 0) return;
    // Caps the target size for the range check, so a product past int's range fails as out of
    // range instead of wrapping.
    const auto within = [](int64_t n) { return static_cast<int>(std::min<int64_t>(n, INT32_MAX)); };
    // Only a bounds check here; the base it answers is the same as below.
    RectangleBase(op_, owner_, fromTop, fromLeft, rows, cols);
    XLOPER12* base = RectangleBase(op_, owner_, top, left, within(int64_t{rows} * down), within(int64_t{cols} * across));
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    // The shared texts are counted again in each copy: the source once, its
    // count taken as many times as it is copied.
    size_t units = 0;
    for (int i = 0; i < rows; ++i) units += TextUnitsOf(base + (fromTop + i) * width + fromLeft, cols);
    // Example: a block with 10 text units, copied 2 down and 3 across, is charged 60 units.
    SpendText(base, units, static_cast<size_t>(down) * static_cast<size_t>(across));
    for (int d = 0; d < down; ++d)
        for (int i = 0; i < rows; ++i) {
            const XLOPER12* from = base + (fromTop + i) * width + fromLeft;
            // Copy d starts d times rows rows below top, and each source row is laid side by side
            // across times.
            XLOPER12* to = base + (top + static_cast<size_t>(d) * rows + i) * width + left;
            for (int a = 0; a < across; ++a) std::copy_n(from, cols, to + static_cast<size_t>(a) * cols);
        }
}

// Copies the cell at (row, col) into every cell of the rectangle; a text is shared, not copied,
// and charged once per target cell.
void CXlOper::ShareCellIn(int top, int left, int rows, int cols, int row, int col) {
    if (rows <= 0 || cols <= 0) return;
    RectangleBase(op_, owner_, row, col, 1, 1);
    XLOPER12* base = RectangleBase(op_, owner_, top, left, rows, cols);
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    // Read out first, because the rectangle may contain the source cell itself.
    const XLOPER12 v = base[row * width + col];
    SpendText(base, TextUnitsOf(v), static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i) {
        XLOPER12* out = base + (top + i) * width + left;
        std::fill(out, out + cols, v);
    }
}

// A reference's shape is its first area only. Empty, missing, nil and error values have 0 rows;
// other scalars have 1.
int CXlOper::Rows() const {
    switch (Type()) {
        case xltypeMulti: return op_.val.array.rows;
        case xltypeRef:
        case xltypeSRef: {
            XLREF12 r = FirstArea();
            return r.rwLast - r.rwFirst + 1;
        }
        case xltypeMissing:
        case xltypeNil:
        case xltypeErr:
        case 0: return 0;
        default: return 1;
    }
}

// Mirrors Rows: a reference's first area, 0 for empty, missing, nil and errors, 1 for other
// scalars.
int CXlOper::Cols() const {
    switch (Type()) {
        case xltypeMulti: return op_.val.array.columns;
        case xltypeRef:
        case xltypeSRef: {
            XLREF12 r = FirstArea();
            return r.colLast - r.colFirst + 1;
        }
        case xltypeMissing:
        case xltypeNil:
        case xltypeErr:
        case 0: return 0;
        default: return 1;
    }
}

// Cells of a read-only array, a scalar's own (0, 0), or out of range.
CXlCell CXlOper::CellOutOfLine(int row, int col) const {
    // These cells come back with no base, so they can be read but a text write throws.
    if (IsMulti() && InArray(row, col))
        return CXlCell(op_.val.array.lparray + static_cast<size_t>(row) * op_.val.array.columns + col, nullptr);
    // A scalar acts as a 1x1 array at (0, 0); references and unset values do not.
    if (!IsMulti() && row == 0 && col == 0 && IsInitialized() && !IsRef())
        return CXlCell(const_cast<XLOPER12*>(&op_), nullptr);
    throw CXlOutOfRangeException(L"Array index out of range");
}

// Gathers the source rows listed in rows, in that order, into consecutive array rows from top,
// filling the first cols columns of each.
void CXlOper::CopyRowsIn(int top, const XLOPER12* from, size_t stride, std::span<const int> rows, int cols) {
    if (rows.empty() || cols <= 0) return;
    const bool inside = IsMulti() && owner_ == Owner::Dll && top >= 0 &&
                        int64_t{top} + static_cast<int64_t>(rows.size()) <= op_.val.array.rows &&
                        cols <= op_.val.array.columns;
    if (!inside) throw CXlOutOfRangeException(L"Array index out of range");
    XLOPER12* base = op_.val.array.lparray;
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    auto rowAt = [&](size_t j) { return from + static_cast<size_t>(rows[j]) * stride; };
    // Gathered rows lie anywhere in the source: the cells of a row a few rows
    // ahead, and the texts of a nearer one, are fetched while this one is
    // copied.
    constexpr size_t kCellsAhead = 16, kTextsAhead = 8;
    XLOPER12* out = base + static_cast<size_t>(top) * width;
    for (size_t j = 0; j < rows.size(); ++j, out += width) {
        if (j + kCellsAhead < rows.size()) __builtin_prefetch(rowAt(j + kCellsAhead));
        if (j + kTextsAhead < rows.size()) {
            const XLOPER12* ahead = rowAt(j + kTextsAhead);
            for (int c = 0; c < cols; ++c)
                if ((ahead[c].xltype & xltypeMask) == xltypeStr) __builtin_prefetch(ahead[c].val.str);
        }
        CopyPlainRow(base, out, rowAt(j), cols);
    }
}

// Scatters consecutive source rows into the array rows listed in at. Every listed row is checked
// before anything is written, so a bad index throws with the array untouched.
void CXlOper::CopyRowsTo(const XLOPER12* from, size_t stride, std::span<const int> at, int cols) {
    if (at.empty() || cols <= 0) return;
    const int rows = IsMulti() ? op_.val.array.rows : 0;
    const bool inside = IsMulti() && owner_ == Owner::Dll && cols <= op_.val.array.columns &&
                        std::all_of(at.begin(), at.end(), [&](int r) { return r >= 0 && r < rows; });
    if (!inside) throw CXlOutOfRangeException(L"Array index out of range");
    XLOPER12* base = op_.val.array.lparray;
    const size_t width = static_cast<size_t>(op_.val.array.columns);
    // The rows land anywhere in the array: the place of a row a few rows
    // ahead is fetched for writing while this one is copied.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < at.size(); ++i) {
        // The second argument, 1, asks for a prefetch for writing.
        if (i + kAhead < at.size()) __builtin_prefetch(base + static_cast<size_t>(at[i + kAhead]) * width, 1);
        CopyPlainRow(base, base + static_cast<size_t>(at[i]) * width, from + i * stride, cols);
    }
}

// The copy is built in a separate object and moved in last. A throw then leaves this object as it
// was, and a copy from its own value still reads intact source memory.
void CXlOper::CopyFrom(const XLOPER12& srcIn) {
    XLOPER12 src = srcIn;
    src.xltype &= xltypeMask;
    CXlOper fresh;
    switch (src.xltype) {
        case xltypeStr: {
            XStringView s = StrViewOf(src);
            fresh.SetText(s);
            break;
        }
        case xltypeMulti: {
            const XLOPER12* in = src.val.array.lparray;
            size_t count = static_cast<size_t>(src.val.array.rows) * src.val.array.columns;
            size_t textUnits = 0;
            // Texts are summed first, so the whole copy can be checked against the budget and its
            // texts reserved in one chunk.
            for (size_t i = 0; i < count; ++i)
                if ((in[i].xltype & xltypeMask) == xltypeStr && in[i].val.str)
                    textUnits += static_cast<uint16_t>(in[i].val.str[0]) + 1;
            XLOPER12* cells = AllocCells(count);
            if (!cells) throw std::bad_alloc();
            fresh.op_.val.array = {cells, src.val.array.rows, src.val.array.columns};
            fresh.op_.xltype = xltypeMulti;
            fresh.owner_ = Owner::Dll;
            // A copy past the budget is refused before its texts are copied.
            if (static_cast<int64_t>(textUnits) > HeaderOf(cells)->left / kUnitBytes) ThrowOverBudget();
            if (textUnits) ReserveArrayText(cells, textUnits);  // the texts in one block
            // Each text lands in the reserved chunk, which has room for all of them; a nested
            // array or reference throws in SetCellScalar.
            for (size_t i = 0; i < count; ++i) SetCellScalar(cells + i, cells, in[i]);
            break;
        }
        case xltypeRef: {
            const XLMREF12* m = src.val.mref.lpmref;
            int n = m ? m->count : 0;
            auto* mr = static_cast<XLMREF12*>(std::malloc(sizeof(XLMREF12) + std::max(0, n - 1) * sizeof(XLREF12)));
            if (!mr) throw std::bad_alloc();
            mr->count = static_cast<WORD>(n);
            for (int i = 0; i < n; ++i) mr->reftbl[i] = m->reftbl[i];
            fresh.op_.val.mref.lpmref = mr;
            fresh.op_.val.mref.idSheet = src.val.mref.idSheet;
            fresh.op_.xltype = xltypeRef;
            fresh.owner_ = Owner::Dll;
            break;
        }
        default:
            // Scalars and single-area references copy by value.
            fresh.op_ = src;
            break;
    }
    *this = std::move(fresh);
}

// ------------------------------------------------------------ references

void CXlOper::RequireRef() const {
    if (!IsRef()) throw CXlBadOperTypeException(L"Expected a reference");
}

// A multi-reference with no areas throws rather than making up an area.
XLREF12 CXlOper::FirstArea() const {
    RequireRef();
    if (IsSRef()) return op_.val.sref.ref;
    const XLMREF12* m = op_.val.mref.lpmref;
    if (!m || m->count == 0) throw CXlBadOperTypeException(L"Reference without areas");
    return m->reftbl[0];
}

IDSHEET CXlOper::SheetId() const {
    RequireRef();
    // A single-area reference carries no sheet id and answers 0.
    return IsSRef() ? 0 : op_.val.mref.idSheet;
}

// Uses the first area only; the flag is ignored.
void CXlOper::GetDims(int& rows, int& cols, int /*flag*/) const {
    XLREF12 r = FirstArea();
    rows = r.rwLast - r.rwFirst + 1;
    cols = r.colLast - r.colFirst + 1;
}

int CXlOper::AreaCount() const {
    RequireRef();
    if (IsSRef()) return 1;
    return op_.val.mref.lpmref ? op_.val.mref.lpmref->count : 0;
}

CXlOper CXlOper::Area(int index) const {
    // For a single-area reference, index 0 answers a copy of the whole value.
    if (index < 0 || index >= AreaCount()) throw CXlOutOfRangeException(L"Area index out of range");
    if (IsSRef()) return CXlOper(*this);
    return Ref(op_.val.mref.idSheet, op_.val.mref.lpmref->reftbl[index]);
}

// Keeps the kind of reference: a single-area one stays single-area, and a multi one gets a
// one-area reference on the same sheet.
CXlOper CXlOper::SameSheetRef(const XLREF12& area) const {
    if (!IsSRef()) return Ref(SheetId(), area);
    XLOPER12 sref{};
    sref.xltype = xltypeSRef;
    sref.val.sref.count = 1;
    sref.val.sref.ref = area;
    return FromArg12(&sref);  // holds no memory: the copy stands alone
}

// Moves the first area and keeps its size. The top-left is clamped to the sheet, and the far edge
// is cut at the sheet's end. Example: rows 5..7 moved by -10 land on rows 0..2.
CXlOper CXlOper::Offset(int rows, int cols) const {
    XLREF12 r = FirstArea();
    int64_t h = r.rwLast - r.rwFirst, w = r.colLast - r.colFirst;
    int64_t top = std::clamp<int64_t>(int64_t{r.rwFirst} + rows, 0, kMaxRows - 1);
    int64_t left = std::clamp<int64_t>(int64_t{r.colFirst} + cols, 0, kMaxCols - 1);
    XLREF12 n{static_cast<RW>(top), static_cast<RW>(std::min<int64_t>(top + h, kMaxRows - 1)), static_cast<COL>(left),
              static_cast<COL>(std::min<int64_t>(left + w, kMaxCols - 1))};
    return SameSheetRef(n);
}

CXlOper CXlOper::Resize(int rows, int cols) const {
    XLREF12 r = FirstArea();
    // A size below 1 counts as 1, and the top-left stays put. Example: Resize(0, 3) on B2 gives
    // B2:D2.
    int64_t h = std::max(rows, 1), w = std::max(cols, 1);
    XLREF12 n{r.rwFirst, static_cast<RW>(std::min<int64_t>(r.rwFirst + h - 1, kMaxRows - 1)), r.colFirst,
              static_cast<COL>(std::min<int64_t>(r.colFirst + w - 1, kMaxCols - 1))};
    return SameSheetRef(n);
}

CXlOper CXlOper::Coerce() const {
    // A value that is not a reference comes back as a copy, without asking Excel.
    if (!IsRef()) return CXlOper(*this);
    CXlOper result;
    // A borrowed view is passed, so Excel reads op_ without it being copied.
    CXlOper self = FromArg12(&op_);
    int rc = XlCallExcel(result, xlCoerce, {&self});
    if (rc != xlretSuccess) throw CXlRuntimeException(L"Failed to coerce reference");
    return result;
}

CXlOper CXlOper::Coerce(DWORD types) const {
    CXlOper result;
    CXlOper self = FromArg12(&op_);
    CXlOper type(static_cast<double>(types));
    int rc = XlCallExcel(result, xlCoerce, {&self, &type});
    if (rc != xlretSuccess) throw CXlConversionException(L"Failed to coerce value");
    return result;
}

std::wstring CXlOper::GetSheetName() const {
    RequireRef();
    CXlOper result;
    CXlOper self = FromArg12(&op_);
    int rc = XlCallExcel(result, xlSheetNm, {&self});
    if (rc != xlretSuccess || !result.IsStr()) throw CXlRuntimeException(L"Failed to get sheet name");
    return result.Text();
}

void CXlOper::GetBookAndSheet(std::wstring& book, std::wstring& sheet) const {
    std::wstring full = GetSheetName();
    size_t close = full.find(L']');
    // Splits a "[Book]Sheet" answer at the first ]; any other form is a sheet name with an empty
    // book. Example: "[Sales.xlsx]Q1" gives Sales.xlsx and Q1.
    if (!full.empty() && full[0] == L'[' && close != std::wstring::npos) {
        book = full.substr(1, close - 1);
        sheet = full.substr(close + 1);
    } else {
        book.clear();
        sheet = full;
    }
}

CXlOper CXlOper::GetCaller() {
    CXlOper result;
    int rc = XlCallExcel(result, xlfCaller, {});
    // A failed call answers #N/A instead of throwing.
    if (rc != xlretSuccess) result.SetErr(xlerrNA);
    return result;
}

// False when the caller is not a reference; otherwise the size of its first area.
bool XlGetCallerSize(int& rows, int& cols) {
    CXlOper caller = CXlOper::GetCaller();
    if (!caller.IsRef()) return false;
    caller.GetDims(rows, cols);
    return true;
}

// ------------------------------------------------------------ hand-back

namespace {

struct ReturnSlot12 {
    XLOPER12 op{};
    ReturnSlot12() { op.xltype = xltypeNil; }
    ~ReturnSlot12() { Release(); }
    void Release() {
        // Frees only a value that was flagged xlbitDLLFree when it was handed back.
        if (op.xltype & xlbitDLLFree) FreeDllMemory12(op);
        op.xltype = xltypeNil;
    }
};

struct ReturnSlot4 {
    XLOPER op{};
    ReturnSlot4() { op.xltype = xltypeNil; }
    ~ReturnSlot4() { Release(); }
    void Release() {
        if (op.xltype & xlbitDLLFree) FreeDllMemory4(op);
        op.xltype = xltypeNil;
    }
};

// What an entry point hands back, per thread: Excel reads it after the
// call returns and gives back its memory through xlAutoFree12 (or the next
// call on the thread does); the thread's end releases what is still held.
struct ReturnValues {
    // One slot per form, so a wide and an old-form hand-back on the same thread do not free each
    // other's value.
    ReturnSlot12 slot12;
    ReturnSlot4 slot4;
    CXlOper result;  // the value a common function hands back as &xloResult
};
// constinit: the per-thread holder needs no dynamic initialization before an entry point runs.
constinit PerThread<ReturnValues> tReturn;

// One block for an old-form value: cells then Pascal texts (at most 255 bytes).
XLOPER ToOldForm(const XLOPER12& v) {
    XLOPER out{};
    auto narrowText = [](const XLOPER12& s) {
        XStringView t = StrViewOf(s);
        std::string n = NarrowFromWide(WideFromXChars(t.data(), t.size()));
        // Cut to 255 bytes, the most a one-byte length can count.
        if (n.size() > 255) n.resize(255);
        return n;
    };
    auto scalar = [](const XLOPER12& s, XLOPER& d) {
        switch (s.xltype & xltypeMask) {
            case xltypeNum: d.val.num = s.val.num; d.xltype = xltypeNum; break;
            // Integers widen to numbers; unknown and non-scalar types become nil.
            case xltypeInt: d.val.num = s.val.w; d.xltype = xltypeNum; break;
            case xltypeBool: d.val.xbool = s.val.xbool ? 1 : 0; d.xltype = xltypeBool; break;
            case xltypeErr: d.val.err = static_cast<WORD>(s.val.err); d.xltype = xltypeErr; break;
            case xltypeMissing: d.xltype = xltypeMissing; break;
            default: d.xltype = xltypeNil; break;
        }
    };
    switch (v.xltype & xltypeMask) {
        case xltypeStr: {
            std::string n = narrowText(v);
            // An old-form text is byte-counted: a length byte, then the bytes, with no terminator.
            char* p = static_cast<char*>(std::malloc(n.size() + 1));
            if (!p) throw std::bad_alloc();
            p[0] = static_cast<char>(n.size());
            std::memcpy(p + 1, n.data(), n.size());
            out.val.str = p;
            out.xltype = xltypeStr | xlbitDLLFree;
            return out;
        }
        case xltypeMulti: {
            int rows = v.val.array.rows, cols = v.val.array.columns;
            // The older form counts rows in 16 bits: 65536 rows do not fit.
            if (rows >= kMaxRows4 || cols > kMaxCols4) {
                out.val.err = xlerrValue;
                out.xltype = xltypeErr;
                return out;
            }
            size_t count = static_cast<size_t>(rows) * cols;
            std::vector<std::string> texts(count);
            // One block holds all the cells and then every text, so FreeDllMemory4 frees it with
            // one call.
            size_t bytes = count * sizeof(XLOPER);
            for (size_t i = 0; i < count; ++i)
                if ((v.val.array.lparray[i].xltype & xltypeMask) == xltypeStr) {
                    texts[i] = narrowText(v.val.array.lparray[i]);
                    bytes += texts[i].size() + 1;
                }
            // calloc zeroes the parts of each cell that scalar leaves unset.
            auto* cells = static_cast<XLOPER*>(std::calloc(1, bytes));
            if (!cells) throw std::bad_alloc();
            char* text = reinterpret_cast<char*>(cells + count);
            for (size_t i = 0; i < count; ++i) {
                const XLOPER12& s = v.val.array.lparray[i];
                if ((s.xltype & xltypeMask) == xltypeStr) {
                    text[0] = static_cast<char>(texts[i].size());
                    std::memcpy(text + 1, texts[i].data(), texts[i].size());
                    cells[i].val.str = text;
                    cells[i].xltype = xltypeStr;
                    text += texts[i].size() + 1;
                } else {
                    // A nested array or reference in a cell becomes nil through the scalar
                    // default.
                    scalar(s, cells[i]);
                }
            }
            out.val.array.lparray = cells;
            out.val.array.rows = static_cast<WORD>(rows);
            out.val.array.columns = static_cast<WORD>(cols);
            out.xltype = xltypeMulti | xlbitDLLFree;
            return out;
        }
        case xltypeRef:
        case xltypeSRef:
            // References are not handed back in the old form.
            out.val.err = xlerrValue;
            out.xltype = xltypeErr;
            return out;
        default: scalar(v, out); return out;
    }
}

}  // namespace

// Each thread has its own result, so common functions on different threads do not share it.
CXlOper* XlThreadResult() { return &tReturn->result; }

// Sets the thread's result and returns its address, so a function can return this call as its
// answer.
CXlOper* XlResultError(int errorCode) {
    CXlOper& result = tReturn->result;
    result.SetErr(errorCode);
    return &result;
}

CXlOper* XlResultText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args) {
    CXlOper& result = tReturn->result;
    result.SetText(FormatMessageText(pattern, args));
    return &result;
}

void CXlOper::HandleResult(CXlOper* returned) {
    // Null, or this object itself, means the result was written in place. The thread's result is
    // moved in, and any other pointer throws.
    if (returned == nullptr || returned == this) return;
    if (CXlOper& result = tReturn->result; returned == &result) {
        *this = std::move(result);
        return;
    }
    throw CXlIllegalArgumentException(L"Illegal value for result of common function. Must be 0, &xloResult or static.");
}

LPXLOPER12 CXlOper::Ret12() {
    ReturnSlot12& held = tReturn->slot12;
    // The previous hand-back on this thread is freed first, since Excel has read it after that
    // call returned.
    held.Release();
    XLOPER12& slot = held.op;
    // An unset value goes back as #VALUE!.
    if (!IsInitialized()) {
        slot.val.err = xlerrValue;
        slot.xltype = xltypeErr;
        return &slot;
    }
    // Memory that Excel owns, or that the add-in only borrows, is copied into add-in memory first.
    // The slot then hands Excel only memory it can free through xlAutoFree12.
    if (HasMemory(op_) && owner_ != Owner::Dll) *this = CXlOper(*this);  // Excel's or borrowed memory
    slot = op_;
    // Only add-in memory is flagged for freeing; inline values need no flag.
    if (owner_ == Owner::Dll && HasMemory(op_)) slot.xltype |= xlbitDLLFree;
    // Reset, not Free: the memory now belongs to the slot.
    Reset();  // the slot owns the memory now
    return &slot;
}

LPXLOPER CXlOper::Ret4() {
    ReturnSlot4& held = tReturn->slot4;
    held.Release();
    XLOPER& slot = held.op;
    if (!IsInitialized()) {
        slot.val.err = xlerrValue;
        slot.xltype = xltypeErr;
        return &slot;
    }
    // The old form is a fresh copy, so this value is freed afterwards, whatever its owner.
    slot = ToOldForm(op_);
    Free();
    return &slot;
}

}  // namespace xll
