// The position stores from outside the lookups: three hidden worksheet
// functions fill, list and erase the text-keyed positions from a sheet, and
// eleven plain C exports let VBA fill, read, count and empty the row, column
// and text stores and the used-row cache. A workbook can so save remembered
// positions and restore them, seed them, or clear them after its data changed.
//
// The exports take and give 32-bit ints (VBA's Long) through pointers owned
// by the caller; no exception leaves them: every failure answers -1.
#include <cstdint>
#include <exception>

#include "addin/orvandel.h"
#include "memory/stores.h"
#include "toolkit/per_thread.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// ------------------------------------------------------------------ records

constexpr ArgSpec kCellIdArgs[] = {{L"vCellIDString", "Q", ArgKind::Value, 0, L"", L""}};

constexpr xll::FunctionSpec kPutRowIdString{L"Put_RowIDString", "Put_RowIDString_12", nullptr, nullptr, 0, L"14",
                                            1018, xll::kWizardNA, L"", kCellIdArgs, nullptr, 0};
constexpr xll::FunctionSpec kGetRowIdString{L"Get_RowIdString", "Get_RowIdString_12", nullptr, nullptr, 0, L"14",
                                            1017, xll::kWizardNA, L"", std::span<const ArgSpec>(), nullptr, 0};
constexpr xll::FunctionSpec kEraseRowIdString{L"Erase_RowIDString", "Erase_RowIDString_12", nullptr, nullptr, 0,
                                              L"14", 0, xll::kWizardNA, L"", kCellIdArgs, nullptr, 0};

// ------------------------------------------------------------------ the text store from a sheet

// Walks the key rows of a Put or Erase argument: column 0 of each row down to
// the first empty cell.
template <class Fn>
void ForEachKeyRow(const CXlOper& list, Fn&& row) {
    const int rows = list.Rows();
    for (int i = 0; i < rows; ++i) {
        const xll::CXlCell key = list.Cell(i, 0);
        if (key.IsNil()) break;
        row(i, key.ToText());
    }
}

}  // namespace

CXlOper* Put_RowIDString_12_Impl(CXlOper& result, const CXlOper& vCellIDString) {
    result.SetNum(1);
    ForEachKeyRow(vCellIDString, [&](int i, const std::wstring& key) {
        // A one-column list has no position: out of range before anything is
        // stored. A position is any value read as a number (a text that is
        // none, an error: 0), its whole part; one that no int holds is refused
        // with the long reader's message, the rows before it stored.
        const double number = vCellIDString.Cell(i, 1).ToNum();
        const int position = xll::WholeLongOrFail(number, FormatArgumentLabel(L"vCellIDString", i, 1));
        StoreRowIDString(key, position);  // a row whose wait times out is lost
    });
    return nullptr;
}

CXlOper* Erase_RowIDString_12_Impl(CXlOper& result, const CXlOper& vCellIDString) {
    result.SetNum(1);
    ForEachKeyRow(vCellIDString, [&](int, const std::wstring& key) {
        TryWriteStore([&] { RowIDStringStore.erase(key); });
    });
    return nullptr;
}

CXlOper* Get_RowIdString_12_Impl(CXlOper& result) {
    WithSharedStore([&] {
        const size_t n = RowIDStringStore.size();
        if (n == 0) throw xll::CXlErrorException(xlerrValue);
        if (n > static_cast<size_t>(xll::kMaxRows) || !result.AllocArray(static_cast<int64_t>(n), 2))
            throw xll::CXlOutOfRangeException(L"Array index out of range");
        int row = 0;
        for (const auto& [key, position] : RowIDStringStore) {
            SetAnswerText(result.Cell(row, 0), std::wstring_view(key));  // a key longer than a cell holds: #VALUE!
            result.Cell(row, 1).SetNum(position);
            ++row;
        }
    });
    return nullptr;
}

XLL_REGISTER(kPutRowIdString)
XLL_REGISTER(kGetRowIdString)
XLL_REGISTER(kEraseRowIdString)

XLL_ENTRY12(Put_RowIDString_12, kPutRowIdString, Put_RowIDString_12_Impl, 1)
XLL_ENTRY12(Get_RowIdString_12, kGetRowIdString, Get_RowIdString_12_Impl, 0)
XLL_ENTRY12(Erase_RowIDString_12, kEraseRowIdString, Erase_RowIDString_12_Impl, 1)

// ------------------------------------------------------------------ C exports for VBA

namespace {

// The entry count each _Count export last answered on this thread: the size
// of the arrays the caller then passes to the matching Get_ export.
constinit xll::PerThread<int32_t> tCountedRowIds;
constinit xll::PerThread<int32_t> tCountedColIds;

int32_t PutPairs(bool (*store)(int, int), const int32_t* ids, const int32_t* positions, int32_t count) noexcept {
    try {
        if (count <= 0) return 1;
        if (!ids || !positions) return -1;
        for (int32_t i = 0; i < count; ++i) store(ids[i], positions[i]);  // a pair that times out is skipped
        return 1;
    } catch (...) {
        return -1;
    }
}

// Writes the store's pairs, at most `room` of them; -1 when the store holds
// another number of pairs than the caller counted (it then counts again).
template <class Store>
int32_t GetPairs(const Store& store, int32_t room, int32_t* ids, int32_t* positions) noexcept {
    try {
        if (!ids || !positions) return -1;
        return WithSharedStore([&]() -> int32_t {
            int32_t i = 0;
            for (auto it = store.begin(); it != store.end() && i < room; ++it, ++i) {
                ids[i] = it->first;
                positions[i] = it->second;
            }
            return store.size() == static_cast<size_t>(room) ? 1 : -1;
        });
    } catch (...) {
        return -1;
    }
}

template <class Store>
int32_t CountOf(const Store& store) noexcept {
    try {
        return WithSharedStore([&] { return static_cast<int32_t>(store.size()); });
    } catch (...) {
        return -1;
    }
}

}  // namespace

XLL_EXPORT int32_t XLL_CALL Put_RowIDLongs(const int32_t* ids, const int32_t* positions, int32_t count) {
    return PutPairs(&StoreRowIDLong, ids, positions, count);
}

XLL_EXPORT int32_t XLL_CALL Put_ColIDLongs(const int32_t* ids, const int32_t* positions, int32_t count) {
    return PutPairs(&StoreColIDLong, ids, positions, count);
}

XLL_EXPORT int32_t XLL_CALL Get_RowIDLongs(int32_t* ids, int32_t* positions) {
    const int32_t* room = tCountedRowIds.TryGet();
    return room ? GetPairs(RowIDLongStore, *room, ids, positions) : -1;
}

XLL_EXPORT int32_t XLL_CALL Get_ColIDLongs(int32_t* ids, int32_t* positions) {
    const int32_t* room = tCountedColIds.TryGet();
    return room ? GetPairs(ColIDLongStore, *room, ids, positions) : -1;
}

XLL_EXPORT int32_t XLL_CALL Get_RowIDLong_Count() {
    const int32_t n = CountOf(RowIDLongStore);
    if (int32_t* counted = tCountedRowIds.TryGet()) *counted = n < 0 ? 0 : n;
    return n;
}

XLL_EXPORT int32_t XLL_CALL Get_ColIDLong_Count() {
    const int32_t n = CountOf(ColIDLongStore);
    if (int32_t* counted = tCountedColIds.TryGet()) *counted = n < 0 ? 0 : n;
    return n;
}

XLL_EXPORT int32_t XLL_CALL Get_RowIDString_Count() { return CountOf(RowIDStringStore); }

XLL_EXPORT int32_t XLL_CALL Destroy_RowIDLong() { return DestroyStore(RowIDLongStore); }
XLL_EXPORT int32_t XLL_CALL Destroy_ColIDLong() { return DestroyStore(ColIDLongStore); }
XLL_EXPORT int32_t XLL_CALL Destroy_RowIDString() { return DestroyStore(RowIDStringStore); }
XLL_EXPORT int32_t XLL_CALL Destroy_Used_TopBottom() { return DestroyStore(UsedTopBottomCache); }
