#include "toolkit/platform.h"

#include "toolkit/host.h"
#include "toolkit/xloper.h"

#if defined(_WIN32)
#include <windows.h>
// The Windows headers turn these names into macros; ours are functions.
#else
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

namespace xll::platform {

#if defined(_WIN32)

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

std::wstring ModulePath() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &module);
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(module, buf, static_cast<DWORD>(std::size(buf)));
    return std::wstring(buf, n);
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
}

namespace {
BOOL CALLBACK FindWizardWindow(HWND hwnd, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
    wchar_t cls[64];
    int n = GetClassNameW(hwnd, cls, 64);
    if (n >= 11 && wcsncmp(cls, L"bosa_sdm_XL", 11) == 0) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

bool IsFunctionWizardOpen() {
    bool found = false;
    EnumWindows(FindWizardWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool QueryBinaryType(const std::string& path, unsigned long& type) {
    DWORD t = 0;
    if (!::GetBinaryTypeA(path.c_str(), &t)) return false;
    type = t;
    return true;
}

#else

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

std::wstring ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) return WideFromUtf8(info.dli_fname);
    return L"";
}

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) {
    CXlOper answer, t(text), c(caption), s(static_cast<double>(style));
    if (XlCallExcel(answer, xlPrivateMessageBox, {&t, &c, &s}) == xlretSuccess && answer.IsNum())
        return static_cast<int>(answer.Num());
    // No one to ask: the default button.
    return (style & 0xF) == kMbYesNo ? kIdYes : kIdOk;
}

bool IsFunctionWizardOpen() {
    CXlOper answer;
    return XlCallExcel(answer, xlPrivateIsFunctionWizardOpen, {}) == xlretSuccess && answer.IsBool() && answer.Bool();
}

bool QueryBinaryType(const std::string& path, unsigned long& type) {
    // The same reading Windows makes of a file's headers, for the types a
    // Linux machine meets: 64-bit and 32-bit Windows executables, DOS ones.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char dos[64] = {};
    bool ok = std::fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z';
    if (ok) {
        uint32_t peOffset;
        std::memcpy(&peOffset, dos + 0x3C, 4);
        unsigned char pe[26] = {};
        if (std::fseek(f, static_cast<long>(peOffset), SEEK_SET) == 0 && std::fread(pe, 1, sizeof pe, f) == sizeof pe &&
            std::memcmp(pe, "PE\0\0", 4) == 0) {
            uint16_t magic = static_cast<uint16_t>(pe[24] | (pe[25] << 8));
            type = magic == 0x20B ? 6 : 0;  // SCS_64BIT_BINARY : SCS_32BIT_BINARY
        } else {
            type = 1;  // SCS_DOS_BINARY
        }
    }
    std::fclose(f);
    return ok;
}

#endif

#if defined(_WIN32)
namespace {

// An automation object, released on every path.
class DispatchRef {
public:
    DispatchRef() = default;
    ~DispatchRef() {
        if (p_) p_->Release();
    }
    DispatchRef(const DispatchRef&) = delete;
    DispatchRef& operator=(const DispatchRef&) = delete;
    IDispatch* get() const { return p_; }
    IDispatch** put() { return &p_; }  // for a call that hands over a reference

private:
    IDispatch* p_ = nullptr;
};

// A VARIANT, cleared (its object released, its text freed) on every path.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Property `name` of `object`, or the item `key` of a collection property.
bool GetProperty(IDispatch* object, const wchar_t* name, Variant& value, const std::wstring* key = nullptr) {
    DISPID id = 0;
    LPOLESTR member = const_cast<LPOLESTR>(name);
    if (FAILED(object->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id))) return false;
    Variant arg;
    DISPPARAMS params{};
    if (key) {
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocStringLen(key->data(), static_cast<UINT>(key->size()));
        if (!arg.bstrVal) return false;
        params.rgvarg = &arg;
        params.cArgs = 1;
    }
    return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                    &params, &value, nullptr, nullptr));
}

bool GetChild(IDispatch* object, const wchar_t* name, DispatchRef& child, const std::wstring* key = nullptr) {
    Variant v;
    if (!GetProperty(object, name, v, key) || v.vt != VT_DISPATCH || !v.pdispVal) return false;
    v.pdispVal->AddRef();  // the variant gives its own reference back when cleared
    *child.put() = v.pdispVal;
    return true;
}

// An item of a collection property: Workbooks(name), Worksheets(name).
bool GetItem(IDispatch* object, const wchar_t* collection, const std::wstring& key, DispatchRef& item) {
    DispatchRef items;
    return GetChild(object, collection, items) && GetChild(items.get(), L"Item", item, &key);
}

bool GetLong(IDispatch* object, const wchar_t* name, int& value) {
    Variant v;
    if (!GetProperty(object, name, v) || v.vt != VT_I4) return false;
    value = v.lVal;
    return true;
}

// The running Excel's Application object; false when no Excel runs.
bool GetExcelApplicationObject(DispatchRef& app) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"Excel.Application", &clsid))) return false;
    IUnknown* unknown = nullptr;
    if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown) return false;
    HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(app.put()));
    unknown->Release();
    return SUCCEEDED(hr) && app.get();
}

}  // namespace
#endif

bool QueryUsedRows(const std::wstring& bookSheet, int& firstRow, int& rowCount) {
#if defined(_WIN32)
    size_t close = bookSheet.find(L']');
    if (bookSheet.empty() || bookSheet[0] != L'[' || close == std::wstring::npos) return false;
    const std::wstring book = bookSheet.substr(1, close - 1), sheet = bookSheet.substr(close + 1);
    DispatchRef app, workbook, worksheet, used, rows;
    int first = 0, count = 0;
    if (!GetExcelApplicationObject(app) || !GetItem(app.get(), L"Workbooks", book, workbook) ||
        !GetItem(workbook.get(), L"Worksheets", sheet, worksheet) || !GetChild(worksheet.get(), L"UsedRange", used) ||
        !GetLong(used.get(), L"Row", first) || !GetChild(used.get(), L"Rows", rows) ||
        !GetLong(rows.get(), L"Count", count) || count <= 0)
        return false;
    firstRow = first;
    rowCount = count;
    return true;
#else
    CXlOper answer, name(bookSheet);
    if (XlCallExcel(answer, xlPrivateUsedRows, {&name}) != xlretSuccess || !answer.IsMulti() ||
        answer.Rows() * answer.Cols() < 2)
        return false;
    firstRow = answer.Cell(0, 0).ToInt();
    rowCount = answer.Cell(0, answer.Cols() > 1 ? 1 : 0).ToInt();
    if (answer.Cols() == 1) rowCount = answer.Cell(1, 0).ToInt();
    return rowCount > 0;
#endif
}

}  // namespace xll::platform
