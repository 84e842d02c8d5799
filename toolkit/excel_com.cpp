#include "toolkit/excel_com.h"

#if defined(_WIN32)

#include <oleacc.h>

#include <cwchar>

namespace xll::platform {

namespace {

// An automation object, released on every path.
class DispatchRef {
public:
    DispatchRef() = default;
    explicit DispatchRef(IDispatch* p) : p_(p) {}
    ~DispatchRef() {
        if (p_) p_->Release();
    }
    DispatchRef(const DispatchRef&) = delete;
    DispatchRef& operator=(const DispatchRef&) = delete;
    IDispatch* get() const { return p_; }
    IDispatch** put() { return &p_; }  // for a call that hands over a reference
    IDispatch* release() {
        IDispatch* p = p_;
        p_ = nullptr;
        return p;
    }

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
    if (FAILED(object->GetIDsOfNames(IID_NULL, &member, 1, kExcelAutomationLcid, &id))) return false;
    Variant arg;
    DISPPARAMS params{};
    if (key) {
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocStringLen(key->data(), static_cast<UINT>(key->size()));
        if (!arg.bstrVal) return false;
        params.rgvarg = &arg;
        params.cArgs = 1;
    }
    return SUCCEEDED(object->Invoke(id, IID_NULL, kExcelAutomationLcid, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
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

BOOL CALLBACK FindWorkbookChild(HWND hwnd, LPARAM found) {
    wchar_t cls[16];
    if (GetClassNameW(hwnd, cls, 16) == 6 && std::wcscmp(cls, L"EXCEL7") == 0) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindWorkbookWindow(HWND excelMain) {
    HWND found = nullptr;
    if (excelMain && IsWindow(excelMain)) EnumChildWindows(excelMain, FindWorkbookChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

IDispatch* ExcelApplicationFromWindow(HWND excelMain) {
    HWND book = FindWorkbookWindow(excelMain);
    if (!book) return nullptr;
    DispatchRef window, app;
    if (FAILED(AccessibleObjectFromWindow(book, static_cast<DWORD>(OBJID_NATIVEOM), IID_IDispatch,
                                          reinterpret_cast<void**>(window.put()))) ||
        !window.get())
        return nullptr;
    if (!GetChild(window.get(), L"Application", app)) return nullptr;
    return app.release();
}

bool QueryUsedRowsInWindow(HWND excelMain, const std::wstring& book, const std::wstring& sheet, int& firstRow,
                           int& rowCount) {
    DispatchRef app(ExcelApplicationFromWindow(excelMain)), workbook, worksheet, used, rows;
    int first = 0, count = 0;
    if (!app.get() || !GetItem(app.get(), L"Workbooks", book, workbook) ||
        !GetItem(workbook.get(), L"Worksheets", sheet, worksheet) || !GetChild(worksheet.get(), L"UsedRange", used) ||
        !GetLong(used.get(), L"Row", first) || !GetChild(used.get(), L"Rows", rows) ||
        !GetLong(rows.get(), L"Count", count) || count <= 0)
        return false;
    firstRow = first;
    rowCount = count;
    return true;
}

}  // namespace xll::platform

#endif
