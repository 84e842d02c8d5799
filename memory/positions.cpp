#include "memory/positions.h"

#include "memory/stores.h"

namespace {

bool UsesTextKey(int kind) { return kind == BookSheetCell || kind == BookSheetRowCol || kind == NamedMemory; }

// A non-negative number in decimal, without the C library's locale-aware
// formatting (a key is built on every call).
std::wstring Decimal(int n) {
    wchar_t digits[12];
    int i = 12;
    do {
        digits[--i] = static_cast<wchar_t>(L'0' + n % 10);
        n /= 10;
    } while (n > 0);
    return std::wstring(digits + i, digits + 12);
}

}  // namespace

MatchPositionMemory::MatchPositionMemory(int kind, const xll::CXlOper& caller, std::wstring memoryName, bool vertical)
    : kind_(kind), caller_(caller), name_(std::move(memoryName)), vertical_(vertical) {}

const std::wstring& MatchPositionMemory::SheetText() {
    if (!sheetKnown_) {
        sheet_ = caller_.GetSheetName();
        sheetKnown_ = true;
    }
    return sheet_;
}

int MatchPositionMemory::Recall(int offset) {
    canStore_ = false;
    if (kind_ < BookSheetCell || kind_ > NamedMemory) return -1;
    const XLREF12 area = caller_.FirstArea();
    const int64_t row = int64_t{area.rwFirst} + (vertical_ ? offset : 0);
    const int64_t col = int64_t{area.colFirst} + (vertical_ ? 0 : offset);
    // A named memory of a horizontal lookup keys on the caller's row alone.
    const bool movedMatters = !(kind_ == NamedMemory && !vertical_);
    if (movedMatters && (row >= xll::kMaxRows || col >= xll::kMaxCols)) {
        key_.clear();
        line_ = -1;
        return -1;
    }
    const int r = static_cast<int>(row), c = static_cast<int>(col);
    switch (kind_) {
        case BookSheetCell:
            key_ = SheetText() + L"!R" + Decimal(r + 1) + L"C" + Decimal(c + 1);
            break;
        case BookSheetRowCol:
            key_ = SheetText() + (vertical_ ? L"!R" + Decimal(r + 1) : L"!C" + Decimal(c + 1));
            break;
        case RowCol:
            line_ = vertical_ ? r : c;
            canStore_ = true;
            return vertical_ ? LookupRowIDLong(line_) : LookupColIDLong(line_);
        case NamedMemory: {
            line_ = r;
            key_.clear();
            if (vertical_) {
                // The book part "[Book]!R" of the sheet text, when it names a book.
                const std::wstring& sheet = SheetText();
                size_t close = sheet.find(L']', 1);
                if (close != std::wstring::npos) key_ = sheet.substr(0, close) + L"]!R";
            }
            key_ += name_ + Decimal(r);
            break;
        }
    }
    canStore_ = true;
    return LookupRowIDString(key_);
}

void MatchPositionMemory::Store(int position) {
    if (!canStore_) return;
    if (UsesTextKey(kind_)) StoreRowIDString(key_, position);
    else if (kind_ == RowCol) vertical_ ? StoreRowIDLong(line_, position) : StoreColIDLong(line_, position);
}

namespace {

int Recall(bool vertical, int kind, const xll::CXlOper& caller, int offset, std::wstring& key, int& line,
           const std::wstring& memoryName) {
    if (kind < BookSheetCell || kind > NamedMemory) return -1;
    MatchPositionMemory memory(kind, caller, memoryName, vertical);
    int position = memory.Recall(offset);
    if (!memory.HasKey()) {  // a cell beyond the sheet
        key.clear();
        line = -1;
        return -1;
    }
    if (UsesTextKey(kind)) key = memory.Key();
    if (kind == RowCol || kind == NamedMemory) line = memory.Line();
    return position;
}

}  // namespace

int RecallVerticalMatchPosition(int kind, const xll::CXlOper& caller, int offset, std::wstring& key, int& line,
                                const std::wstring& memoryName) {
    return Recall(true, kind, caller, offset, key, line, memoryName);
}

int RecallHorizontalMatchPosition(int kind, const xll::CXlOper& caller, int offset, std::wstring& key, int& line,
                                  const std::wstring& memoryName) {
    return Recall(false, kind, caller, offset, key, line, memoryName);
}

void StoreMatchPosition(int kind, bool vertical, const std::wstring& key, int line, int position) {
    if (UsesTextKey(kind)) {
        if (!key.empty()) StoreRowIDString(key, position);
    } else if (kind == RowCol && line >= 0) {
        vertical ? StoreRowIDLong(line, position) : StoreColIDLong(line, position);
    }
}
