/*
 * Builds a hidden chain of three windows (main, desk, workbook) and attaches a small late-bound
 * IDispatch model to the workbook window, which hands it out on WM_GETOBJECT with OBJID_NATIVEOM.
 * Each Object is one node of that model, tagged by Kind. Invoke answers a property by returning a
 * fresh Object of the next kind, carrying the book name, sheet name and row span that kind needs,
 * in the order Window, Application, Workbooks, Workbook, Worksheets, Worksheet, UsedRange, Rows.
 * Sheets are read through standin::Excel only when a worksheet or its used range is asked for.
 * OpenExcelWindows must run before any query, and CloseExcelWindows tears the windows and classes
 * down.
 */
#include "tools/xlhost/object_model.h"

#if defined(_WIN32)

#include <oleacc.h>

#include <cwchar>
#include <string>

#include "standin/excel.h"

namespace xlhost {

namespace {

// The objects of the model and the properties each answers.
enum class Kind { Window, Application, Workbooks, Workbook, Worksheets, Worksheet, UsedRange, Rows };

// kItem is DISPID_VALUE, so a default-member call such as Workbooks("b") reaches Item; the others
// count up from 1.
enum : DISPID {
    kItem = DISPID_VALUE,
    kApplication = 1,
    kWorkbooks,
    kWorksheets,
    kUsedRange,
    kRow,
    kRowsOf,
    kCount,
    kName,
};

struct Member {
    const wchar_t* name;
    DISPID id;
};
// GetIDsOfNames matches these names without regard to case, so "usedrange" binds like "UsedRange".
constexpr Member kMembers[] = {{L"Item", kItem},           {L"Application", kApplication}, {L"Workbooks", kWorkbooks},
                               {L"Worksheets", kWorksheets}, {L"UsedRange", kUsedRange},     {L"Row", kRow},
                               {L"Rows", kRowsOf},          {L"Count", kCount},             {L"Name", kName}};

// One object of the model: its kind, the workbook and sheet it stands for,
// and the used rows of that sheet (for a range and its rows).
class Object final : public IDispatch {
public:
    // Fields a kind does not use stay empty or zero; the new object starts with one reference
    // owned by its creator.
    Object(standin::Excel& excel, Kind kind, std::wstring book = L"", std::wstring sheet = L"", int firstRow = 0,
           int rowCount = 0)
        : excel_(excel), kind_(kind), book_(std::move(book)), sheet_(std::move(sheet)), firstRow_(firstRow),
          rowCount_(rowCount) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            // The returned pointer is a new reference, so it is counted before handing it out.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = InterlockedDecrement(&refs_);
        // The destructor is private, so the last Release is the only way an Object is freed.
        if (n == 0) delete this;
        return n;
    }
    // No type info is offered, so clients must bind through GetIDsOfNames.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (!n) return E_POINTER;
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        // Only names[0], the member name, is looked up; with named arguments (count > 1) ids[0] is
        // still filled but the call fails.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const Member& m : kMembers)
            if (_wcsicmp(names[0], m.name) == 0) {
                ids[0] = m.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Property puts are refused; a get and a method call are treated alike.
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        VariantInit(result);
        // A null params is treated as a call with no arguments.
        const UINT args = params ? params->cArgs : 0;
        // The one argument an item takes: a name.
        std::wstring key;
        if (args == 1) {
            const VARIANT& a = params->rgvarg[0];
            if (a.vt != VT_BSTR || !a.bstrVal) return DISP_E_TYPEMISMATCH;
            // Only a string key is accepted, so Workbooks(1) fails with a type mismatch; the copy
            // keeps the BSTR's full length.
            key.assign(a.bstrVal, SysStringLen(a.bstrVal));
        } else if (args > 1) {
            return DISP_E_BADPARAMCOUNT;
        }
        // Item needs exactly one argument and every other member none, so Name("x") or
        // Worksheets() gives a bad parameter count.
        if ((id == kItem) != (args == 1)) return DISP_E_BADPARAMCOUNT;

        switch (kind_) {
            case Kind::Window:
                if (id == kApplication) return Give(Kind::Application, result);
                break;
            case Kind::Application:
                if (id == kWorkbooks) return Give(Kind::Workbooks, result);
                if (id == kApplication) return Give(Kind::Application, result);
                break;
            case Kind::Workbooks:
                // Any name: a workbook without such sheets has no worksheet to give.
                if (id == kItem) return Give(Kind::Workbook, result, key);
                break;
            case Kind::Workbook:
                if (id == kWorksheets) return Give(Kind::Worksheets, result, book_);
                if (id == kName) return Text(book_, result);
                break;
            case Kind::Worksheets:
                if (id == kItem) {
                    // The sheet is checked when the Worksheet is made, and checked again by
                    // UsedRange in case it is gone by then.
                    if (!Find(book_, key)) return DISP_E_EXCEPTION;  // no such worksheet
                    return Give(Kind::Worksheet, result, book_, key);
                }
                break;
            case Kind::Worksheet:
                if (id == kName) return Text(sheet_, result);
                if (id == kUsedRange) {
                    const standin::Sheet* sheet = Find(book_, sheet_);
                    if (!sheet) return DISP_E_EXCEPTION;
                    // An empty sheet's used range is its first cell, as in Excel.
                    int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
                    // Row is r0 + 1 and the count r1 - r0 + 1; for example r0 2 and r1 5 give Row
                    // 3 and Count 4, and a failed lookup gives Row 1 and Count 1.
                    if (!sheet->UsedRange(r0, r1, c0, c1)) r0 = r1 = 0;
                    return Give(Kind::UsedRange, result, book_, sheet_, r0 + 1, r1 - r0 + 1);
                }
                break;
            case Kind::UsedRange:
                if (id == kRow) return Long(firstRow_, result);
                // Rows carries the same span, so Rows.Row matches UsedRange.Row.
                if (id == kRowsOf) return Give(Kind::Rows, result, book_, sheet_, firstRow_, rowCount_);
                break;
            case Kind::Rows:
                if (id == kCount) return Long(rowCount_, result);
                if (id == kRow) return Long(firstRow_, result);
                break;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ~Object() = default;

    // The lookup key is the book in brackets followed by the sheet, for example "[a.xlsx]S1".
    const standin::Sheet* Find(const std::wstring& book, const std::wstring& sheet) const {
        return excel_.FindSheet(L"[" + book + L"]" + sheet);
    }
    // The new object's single reference passes to the caller through the VARIANT.
    HRESULT Give(Kind kind, VARIANT* result, std::wstring book = L"", std::wstring sheet = L"", int firstRow = 0,
                 int rowCount = 0) {
        result->vt = VT_DISPATCH;
        result->pdispVal = new Object(excel_, kind, std::move(book), std::move(sheet), firstRow, rowCount);
        return S_OK;
    }
    static HRESULT Long(int value, VARIANT* result) {
        result->vt = VT_I4;
        result->lVal = value;
        return S_OK;
    }
    static HRESULT Text(const std::wstring& text, VARIANT* result) {
        // vt is set only after the allocation succeeds, so a failed result stays VT_EMPTY from
        // VariantInit.
        result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!result->bstrVal) return E_OUTOFMEMORY;
        result->vt = VT_BSTR;
        return S_OK;
    }

    LONG refs_ = 1;
    // Held by reference, so the Excel must outlive every Object handed out, including ones still
    // held by clients.
    standin::Excel& excel_;
    Kind kind_;
    std::wstring book_, sheet_;
    int firstRow_, rowCount_;
};

constexpr const wchar_t* kMainClass = L"XLMAIN";
constexpr const wchar_t* kDeskClass = L"XLDESK";
constexpr const wchar_t* kBookClass = L"EXCEL7";

// The workbook window hands out its Window object; the others are frames.
LRESULT CALLBACK BookWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only the native object model request is answered; lParam is narrowed to LONG before
    // comparing because the object id arrives there as a 32-bit value.
    if (msg == WM_GETOBJECT && static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_NATIVEOM)) {
        // The pointer is stored by OpenExcelWindows; it is zero until then, and the window then
        // answers nothing.
        auto* excel = reinterpret_cast<standin::Excel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!excel) return 0;
        Object* window = new Object(*excel, Kind::Window);
        const LRESULT answer = LresultFromObject(IID_IDispatch, wParam, window);  // holds its own reference
        // LresultFromObject took its own reference, so the creation reference is dropped here.
        window->Release();
        return answer;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr const wchar_t* kClasses[] = {kMainClass, kDeskClass, kBookClass};

void UnregisterClasses() {
    // Each class is unregistered on its own; a class not registered just fails its call.
    for (const wchar_t* name : kClasses) UnregisterClassW(name, GetModuleHandleW(nullptr));
}

bool RegisterClasses() {
    for (const wchar_t* name : kClasses) {
        WNDCLASSW wc{};
        // Only the workbook window answers for the model; the main and desk windows use the
        // default procedure.
        wc.lpfnWndProc = name == kBookClass ? BookWindowProc : DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        // On any failure the classes registered so far are removed, so a later call can start
        // again.
        if (!RegisterClassW(&wc)) {
            UnregisterClasses();
            return false;
        }
    }
    return true;
}

HWND Make(const wchar_t* cls, HWND parent) {
    // Child windows need WS_CHILD and a parent; the top-level window lacks WS_VISIBLE and is never
    // shown.
    return CreateWindowExW(0, cls, L"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 100, 100, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

HWND OpenExcelWindows(standin::Excel& excel) {
    if (!RegisterClasses()) return nullptr;
    HWND main = Make(kMainClass, nullptr);
    if (!main) {
        UnregisterClasses();
        return nullptr;
    }
    HWND desk = Make(kDeskClass, main);
    // A missing desk leaves book null, so both failures share the cleanup below.
    HWND book = desk ? Make(kBookClass, desk) : nullptr;
    if (!book) {
        // Destroying the main window also destroys its children.
        DestroyWindow(main);
        UnregisterClasses();
        return nullptr;
    }
    // The Excel pointer is attached only once all three windows exist.
    SetWindowLongPtrW(book, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&excel));
    excel.mainWindow = reinterpret_cast<intptr_t>(main);
    return main;
}

void CloseExcelWindows(standin::Excel& excel, HWND main) {
    // Cleared first so xlGetHwnd stops answering even when main is null.
    excel.mainWindow = 0;
    if (!main) return;
    DestroyWindow(main);
    // Classes are unregistered only after their windows are destroyed, since a class cannot be
    // removed while windows of it exist.
    UnregisterClasses();
}

}  // namespace xlhost

#endif
