// SETMEM and GETMEM: a formula stores an intermediate value under a short
// identifier and reads it back later in the same formula. The memory belongs
// to the calling range, so only a formula in the same range finds it.
//
// Key: "[Book]Sheet!" + the calling range's R1C1 address + "?" + SetID. The
// address holds only R, C, digits and ":", and "?" can occur neither in a
// sheet name nor in a book's file name, so the key splits back into its
// three parts in one way only and different calls never share a key.
// SetID compares case-blind (its letters are folded in the key).
#include <memory>
#include <string>
#include <utility>

#include "toolkit/case_fold.h"
#include "addin/orvandel.h"
#include "memory/stores.h"

namespace {

using xll::ArgKind;
using xll::ArgSpec;

// ------------------------------------------------------------------ records

constexpr ArgSpec kSetMemArgs[] = {
    {L"theValue", "Q", ArgKind::Value, 0, L"", L"The value, range, array or expression result to be stored"},
    {L"SetID", "Q", ArgKind::String, xll::kBlankMissing, L"L\"A\"",
     L"Optional.The ID (string) for the stored value, Default \"A\""},
};
constexpr ArgSpec kGetMemArgs[] = {
    {L"SetID", "Q", ArgKind::String, xll::kBlankMissing, L"L\"A\"",
     L"Optional. The Id (string) of the previously stored temporary value. Default \"A\""},
};

constexpr xll::FunctionSpec kSetMem{
    L"SETMEM", "SETMEM_12", nullptr, nullptr, 1, L"5", 1015, xll::kThreadSafe,
    L"Stores a temporary variable (value, range, array or expression result) within a formula so that it can be "
    L"retrieved within the same formula using GETMEM",
    kSetMemArgs};
constexpr xll::FunctionSpec kGetMem{
    L"GETMEM", "GETMEM_12", nullptr, nullptr, 1, L"5", 1015, xll::kThreadSafe,
    L"Retrieves a temporary value (value, range, array or expressiuon result) previously stored using SETMEM from "
    L"within a formula",
    kGetMemArgs};

// ------------------------------------------------------------------ keys

constexpr wchar_t kSetIdSeparator = L'?';

std::wstring CellAddress(int row, int col) {
    return L"R" + std::to_wstring(row + 1) + L"C" + std::to_wstring(col + 1);
}

// The memory key of the current call, or false when Excel does not tell the
// calling range. Asks Excel for the sheet name, so never under StoreLock.
bool BuildMemoryKey(const CXlOper& SetID, std::wstring& key) {
    static const xll::CScalarConvertParams<const wchar_t*> kSetIdParams{L"SetID", xll::kBlankMissing, L"A"};
    const std::wstring id = XlReadScalarText(SetID, kSetIdParams);
    const CXlOper caller = CXlOper::GetCaller();
    if (caller.IsErr()) return false;
    const XLREF12 area = caller.FirstArea();  // a caller that is no range throws
    key = caller.GetSheetName();
    key += L'!';
    key += CellAddress(area.rwFirst, area.colFirst);
    if (area.rwLast != area.rwFirst || area.colLast != area.colFirst) {
        key += L':';
        key += CellAddress(area.rwLast, area.colLast);
    }
    key += kSetIdSeparator;
    key += FoldCase(id);
    return true;
}

}  // namespace

CXlOper* SETMEM_12_Impl(CXlOper& result, const CXlOper& theValue, const CXlOper& SetID) {
    std::wstring key;
    if (!BuildMemoryKey(SetID, key)) return xll::XlResultError(xlerrNA);
    // The copy is made before the lock is taken, and the value it replaces is
    // freed after the lock is released but before the result's copy is made:
    // at most two copies of a large value are alive at once, not three, and
    // the result can take the memory the replaced value gave back.
    const auto stored = std::make_shared<const CXlOper>(theValue);
    std::shared_ptr<const CXlOper> replaced = stored;
    WriteStore([&] { SetMemStore[key].swap(replaced); });
    replaced.reset();
    result = *stored;  // copied from the stored copy, whose texts lie in one block
    return nullptr;
}

CXlOper* GETMEM_12_Impl(CXlOper& result, const CXlOper& SetID) {
    std::wstring key;
    if (!BuildMemoryKey(SetID, key)) return xll::XlResultError(xlerrNA);
    std::shared_ptr<const CXlOper> stored = WithSharedStore([&] {
        auto it = SetMemStore.find(key);
        return it == SetMemStore.end() ? nullptr : it->second;
    });
    if (!stored) return xll::XlResultError(xlerrNA);
    result = *stored;
    return nullptr;
}

XLL_REGISTER(kSetMem)
XLL_REGISTER(kGetMem)

XLL_ENTRY12(SETMEM_12, kSetMem, SETMEM_12_Impl, 2)
XLL_ENTRY12(GETMEM_12, kGetMem, GETMEM_12_Impl, 1)
