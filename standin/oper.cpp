/*
 * Oper owns an XLOPER12 together with every buffer its pointers reach: length-prefixed UTF-16
 * texts, array cells and a multi-area reference table. Copying rebuilds those buffers from the
 * source value, and moving re-points the value at the moved buffers, so an Oper's pointers lead
 * only into its own storage. Factories build each kind of value. Read turns a value or grid into a
 * Reading of owned Values, and the remaining functions map error codes and values to display text
 * and convert between UTF-8 and UTF-16.
 */
#include "standin/oper.h"

#include <cstring>

#include "standin/functions.h"
#include "standin/sheet.h"
#include "toolkit/text.h"

namespace standin {

namespace {

// Excel text is counted, not NUL-terminated: the first unit holds the length, capped at 32767, so
// longer text is cut. For example, "abc" becomes {3,'a','b','c'}.
std::u16string Prefixed(std::u16string_view text) {
    std::u16string s;
    size_t n = std::min<size_t>(text.size(), 32767);
    s.reserve(n + 1);
    s.push_back(static_cast<char16_t>(n));
    s.append(text.substr(0, n));
    return s;
}

// The pointer stays valid only while the string is neither changed nor moved, which is why every
// pointer is set after its container stops growing.
XCHAR* AsX(std::u16string& s) { return reinterpret_cast<XCHAR*>(s.data()); }

}  // namespace

// Rebuilding from the other's value, rather than copying members, lets every pointer land in this
// object's own buffers.
Oper::Oper(const Oper& other) { Rebuild(other.op_); }

// The full copy is made before anything is replaced, so a throwing copy leaves this object as it
// was.
Oper& Oper::operator=(const Oper& other) {
    if (this != &other) {
        Oper copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Oper::Oper(Oper&& other) noexcept { *this = std::move(other); }

Oper& Oper::operator=(Oper&& other) noexcept {
    // Texts may sit in the strings' own small buffers, so rebuild pointers.
    XLOPER12 src = other.op_;
    texts_ = std::move(other.texts_);
    cells_ = std::move(other.cells_);
    mref_ = std::move(other.mref_);
    op_ = src;
    // texts_ holds one entry per text cell in cell order, so a single counter pairs each text cell
    // with its string.
    size_t t = 0;
    auto fix = [&](XLOPER12& x) {
        if ((x.xltype & xltypeMask) == xltypeStr) x.val.str = AsX(texts_[t++]);
    };
    if ((op_.xltype & xltypeMask) == xltypeMulti) {
        op_.val.array.lparray = cells_.data();
        for (auto& c : cells_) fix(c);
    } else if ((op_.xltype & xltypeMask) == xltypeRef) {
        op_.val.mref.lpmref = reinterpret_cast<XLMREF12*>(mref_.data());
    } else {
        fix(op_);
    }
    // Marking the source as missing stops it from presenting pointers into buffers it no longer
    // holds.
    other.op_.xltype = xltypeMissing;
    return *this;
}

// Masking with xltypeMask drops any flag bits of the source, so the copy is a plain value that
// this object owns.
void Oper::Rebuild(const XLOPER12& src) {
    texts_.clear();
    cells_.clear();
    mref_.clear();
    op_ = src;
    op_.xltype &= xltypeMask;
    switch (op_.xltype) {
        case xltypeStr: {
            // Reading through Read honours the source's length prefix before the text is
            // re-prefixed into owned storage.
            Reading r = Read(src);
            texts_.push_back(Prefixed(r.cells[0].text));
            op_.val.str = AsX(texts_[0]);
            break;
        }
        case xltypeMulti: {
            size_t n = static_cast<size_t>(src.val.array.rows) * src.val.array.columns;
            cells_.assign(src.val.array.lparray, src.val.array.lparray + n);
            // Texts are collected in a first pass and pointed to in a second, because push_back
            // can reallocate texts_ and move strings held in small buffers.
            for (auto& c : cells_) {
                c.xltype &= xltypeMask;
                if (c.xltype == xltypeStr) texts_.push_back(Prefixed(ViewOf(c).text));
            }
            size_t t = 0;
            for (auto& c : cells_)
                if (c.xltype == xltypeStr) c.val.str = AsX(texts_[t++]);
            op_.val.array.lparray = cells_.data();
            break;
        }
        case xltypeRef: {
            const XLMREF12* m = src.val.mref.lpmref;
            // XLMREF12 ends in a one-entry reftbl, so the buffer holds the struct plus count-1
            // extra areas. A null table is copied as count 0, and idSheet comes along from op_ =
            // src.
            size_t count = m ? m->count : 0;
            mref_.resize(sizeof(XLMREF12) + (count ? count - 1 : 0) * sizeof(XLREF12));
            auto* mr = reinterpret_cast<XLMREF12*>(mref_.data());
            mr->count = static_cast<WORD>(count);
            for (size_t i = 0; i < count; ++i) mr->reftbl[i] = m->reftbl[i];
            op_.val.mref.lpmref = mr;
            break;
        }
        // The remaining kinds carry no pointers, so the bitwise copy above is already complete.
        default: break;
    }
}

Oper Oper::Num(double v) {
    Oper o;
    o.op_.xltype = xltypeNum;
    o.op_.val.num = v;
    return o;
}

Oper Oper::Str(std::u16string_view text) {
    Oper o;
    o.texts_.push_back(Prefixed(text));
    o.op_.xltype = xltypeStr;
    o.op_.val.str = AsX(o.texts_[0]);
    return o;
}

Oper Oper::Str(std::wstring_view text) { return Str(xll::XCharsFromWide(text)); }

Oper Oper::Bool(bool v) {
    Oper o;
    o.op_.xltype = xltypeBool;
    o.op_.val.xbool = v ? 1 : 0;
    return o;
}

Oper Oper::Err(int code) {
    Oper o;
    o.op_.xltype = xltypeErr;
    o.op_.val.err = code;
    return o;
}

Oper Oper::Missing() { return Oper(); }

Oper Oper::Nil() {
    Oper o;
    o.op_.xltype = xltypeNil;
    return o;
}

Oper Oper::FromValue(const Value& v) {
    switch (v.kind) {
        case Kind::Num: return Num(v.num);
        case Kind::Text: return Str(std::u16string_view(v.text));
        case Kind::Bool: return Bool(v.b);
        case Kind::Err: return Err(v.err);
        default: return Nil();
    }
}

// Cells beyond those supplied become nil; a 2x2 array given three values leaves its last cell
// empty. Text pointers are assigned after the loop for the same reallocation reason as in Rebuild.
Oper Oper::Array(int rows, int cols, const std::vector<Value>& cells) {
    Oper o;
    size_t n = static_cast<size_t>(rows) * cols;
    o.cells_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Value& v = i < cells.size() ? cells[i] : Value();
        XLOPER12& c = o.cells_[i];
        switch (v.kind) {
            case Kind::Num: c.xltype = xltypeNum; c.val.num = v.num; break;
            case Kind::Text: c.xltype = xltypeStr; o.texts_.push_back(Prefixed(v.text)); break;
            case Kind::Bool: c.xltype = xltypeBool; c.val.xbool = v.b; break;
            case Kind::Err: c.xltype = xltypeErr; c.val.err = v.err; break;
            default: c.xltype = xltypeNil; break;
        }
    }
    size_t t = 0;
    for (auto& c : o.cells_)
        if (c.xltype == xltypeStr) c.val.str = AsX(o.texts_[t++]);
    o.op_.xltype = xltypeMulti;
    o.op_.val.array.lparray = o.cells_.data();
    o.op_.val.array.rows = rows;
    o.op_.val.array.columns = cols;
    return o;
}

Oper Oper::Ref(IDSHEET sheet, const std::vector<Area>& areas) {
    Oper o;
    // An empty area list still allocates one XLMREF12 and records count 0. The count is stored in
    // a WORD, so more than 65535 areas wrap around.
    o.mref_.resize(sizeof(XLMREF12) + (areas.empty() ? 0 : areas.size() - 1) * sizeof(XLREF12));
    auto* mr = reinterpret_cast<XLMREF12*>(o.mref_.data());
    mr->count = static_cast<WORD>(areas.size());
    for (size_t i = 0; i < areas.size(); ++i)
        mr->reftbl[i] = XLREF12{areas[i].firstRow, areas[i].lastRow, areas[i].firstCol, areas[i].lastCol};
    o.op_.xltype = xltypeRef;
    o.op_.val.mref.lpmref = mr;
    o.op_.val.mref.idSheet = sheet;
    return o;
}

// Builds a single-area reference with no sheet id.
Oper Oper::SRef(const Area& area) {
    Oper o;
    o.op_.xltype = xltypeSRef;
    o.op_.val.sref.count = 1;
    o.op_.val.sref.ref = XLREF12{area.firstRow, area.lastRow, area.firstCol, area.lastCol};
    return o;
}

// A reference is not resolved here: the Reading only records isRef and holds no cells.
Reading Read(const XLOPER12& v) {
    if ((v.xltype & xltypeMask) == xltypeRef || (v.xltype & xltypeMask) == xltypeSRef) {
        Reading r;
        r.isRef = true;
        return r;
    }
    return Read(XlArrayGrid(v));
}

Reading Read(const Grid& g) {
    Reading r;
    r.rows = g.rows();
    r.cols = g.cols();
    // Cells are stored row by row, so cell (row, col) sits at row*cols+col.
    r.cells.reserve(static_cast<size_t>(r.rows) * r.cols);
    for (int row = 0; row < r.rows; ++row)
        for (int col = 0; col < r.cols; ++col) {
            const CellView c = g.at(row, col);
            Value v;
            v.kind = c.kind;
            v.num = c.num;
            v.text = std::u16string(c.text);
            v.b = c.b;
            v.err = c.err;
            r.cells.push_back(std::move(v));
        }
    return r;
}

const char16_t* ErrorText(int code) {
    switch (code) {
        case xlerrNull: return u"#NULL!";
        case xlerrDiv0: return u"#DIV/0!";
        case xlerrValue: return u"#VALUE!";
        case xlerrRef: return u"#REF!";
        case xlerrName: return u"#NAME?";
        case xlerrNum: return u"#NUM!";
        case xlerrNA: return u"#N/A";
        case xlerrGettingData: return u"#GETTING_DATA";
        // Any code outside the named errors displays as "#ERROR".
        default: return u"#ERROR";
    }
}

// Returns -1 when the text matches the display text of no code in kErrorCodes.
int ErrorCodeOf(std::u16string_view text) {
    for (int c : kErrorCodes)
        if (text == ErrorText(c)) return c;
    return -1;
}

std::u16string DisplayText(const Value& v) { return DisplayText(v.view()); }

std::u16string DisplayText(const CellView& v) {
    switch (v.kind) {
        case Kind::Num: return FormatGeneral(v.num);
        case Kind::Text: return std::u16string(v.text);
        case Kind::Bool: return v.b ? u"TRUE" : u"FALSE";
        case Kind::Err: return ErrorText(v.err);
        // Empty and missing values display as an empty string.
        default: return u"";
    }
}

// The conversion runs through a wide string in both directions, using the toolkit's converters.
std::string Utf8(std::u16string_view s) {
    std::wstring w = xll::WideFromXChars(reinterpret_cast<const XCHAR*>(s.data()), s.size());
    return xll::Utf8FromWide(w);
}

std::u16string Utf16(std::string_view s) { return xll::XCharsFromWide(xll::WideFromUtf8(s)); }

}  // namespace standin
