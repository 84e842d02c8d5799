// Windows platform layer, run under Wine: the add-in's own Excel found from
// its main window (two Excels with the same workbook and sheet names), every
// automation object released, the automation locale, and VBA's narrow texts.
//
// A fake Excel is a window tree XLMAIN > XLDESK > EXCEL7 whose workbook
// window answers WM_GETOBJECT for the native object model with a fake Window
// object: Application > Workbooks > Item(book) > Worksheets > Item(sheet) >
// UsedRange > Row, Rows > Count.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <map>
#include <string>

#include "addin/app.h"
#include "addin/used_rows.h"
#include "memory/stores.h"
#include "standin/excel.h"
#include "toolkit/excel_com.h"
#include "toolkit/platform.h"
#include "tools/xlhost/object_model.h"

XLL_EXPORT void XLL_CALL SetExcel12EntryPt(EXCEL12PROC proc);

namespace {

// Each Check adds to one of these two counters, and the program's exit code comes from gFailed.
int gPassed = 0, gFailed = 0;
// The constructor raises this count and the final Release lowers it, so it returns to zero only if
// every AddRef made by the code under test was matched by a Release.
int gLiveObjects = 0;
// Both GetIDsOfNames and Invoke overwrite this, so it holds the locale of the most recent
// automation call, which is checked after the two Excels are queried.
LCID gLastLcid = 0;

void Check(bool ok, const char* what) {
    if (ok) {
        ++gPassed;
    } else {
        ++gFailed;
        std::printf("FAILED: %s\n", what);
    }
}

// An automation object with named properties (numbers or objects) and, for a
// collection, items by name.
class FakeObject final : public IDispatch {
public:
    FakeObject() { ++gLiveObjects; }
    virtual ~FakeObject() = default;
    FakeObject* Set(const wchar_t* name, long value) {
        numbers_[name] = value;
        return this;
    }
    FakeObject* Set(const wchar_t* name, FakeObject* child) {
        children_[name] = child;
        return this;
    }
    FakeObject* AddItem(const wchar_t* key, FakeObject* item) {
        items_[key] = item;
        return this;
    }

    // Only IUnknown and IDispatch are answered, so the code under test must reach every member
    // through late binding.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The last Release also releases every child and item, because Set and AddItem keep the
    // reference their caller got from new, so releasing a root frees the whole tree.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --refs_;
        if (n == 0) {
            for (auto& c : children_) c.second->Release();
            for (auto& c : items_) c.second->Release();
            --gLiveObjects;
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Gives out ids as follows: 1 for Item, but only on an object that has items; 100 plus the
    // position in numbers_; 200 plus the position in children_. For a UsedRange object holding the
    // number Row and the child Rows, Row gets 100 and Rows gets 200.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        gLastLcid = lcid;
        if (count != 1) return E_INVALIDARG;
        std::wstring name = names[0];
        if (name == L"Item" && !items_.empty()) {
            ids[0] = 1;
            return S_OK;
        }
        int id = 100;
        for (auto& n : numbers_) {
            if (n.first == name) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        id = 200;
        for (auto& c : children_) {
            if (c.first == name) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        return DISP_E_UNKNOWNNAME;
    }
    // The call flags are ignored, so a property get and a method call with the same id give the
    // same answer.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        gLastLcid = lcid;
        VariantInit(result);
        if (id == 1) {
            // Item takes exactly one string argument, and an unknown key fails with
            // DISP_E_EXCEPTION. This is how an unknown workbook or sheet makes a query fail.
            if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
            auto it = items_.find(params->rgvarg[0].bstrVal);
            if (it == items_.end()) return DISP_E_EXCEPTION;
            return Give(it->second, result);
        }
        // The position is recovered by walking the same sorted map that GetIDsOfNames numbered, so
        // an id keeps pointing at the same name as long as no Set comes in between.
        if (id >= 100 && id < 200) {
            auto it = numbers_.begin();
            std::advance(it, id - 100);
            result->vt = VT_I4;
            result->lVal = it->second;
            return S_OK;
        }
        // Any id that is neither 1 nor in the range 100 to 199 is taken as a child.
        auto it = children_.begin();
        std::advance(it, id - 200);
        return Give(it->second, result);
    }

private:
    // The object is AddRef'ed because the VARIANT handed back owns one reference, and the caller
    // releases it.
    static HRESULT Give(FakeObject* o, VARIANT* result) {
        o->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = o;
        return S_OK;
    }
    // The count starts at 1, which stands for the reference held by whoever called new.
    ULONG refs_ = 1;
    std::map<std::wstring, long> numbers_;
    std::map<std::wstring, FakeObject*> children_;
    std::map<std::wstring, FakeObject*> items_;
};

// The object model of an Excel with Book1!Sheet1 used from `row`, `count` rows.
FakeObject* FakeWindowObject(long row, long count) {
    // The tree is built from the leaves upward, and each new object's reference passes to its
    // parent. The caller therefore holds only the returned root, which must be released once.
    FakeObject* rows = (new FakeObject)->Set(L"Count", count);
    FakeObject* used = (new FakeObject)->Set(L"Row", row)->Set(L"Rows", rows);
    FakeObject* sheet = (new FakeObject)->Set(L"UsedRange", used);
    FakeObject* sheets = (new FakeObject)->AddItem(L"Sheet1", sheet);
    FakeObject* book = (new FakeObject)->Set(L"Worksheets", sheets);
    FakeObject* books = (new FakeObject)->AddItem(L"Book1", book);
    FakeObject* app = (new FakeObject)->Set(L"Workbooks", books);
    return (new FakeObject)->Set(L"Application", app);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only a request for the native object model is answered. lParam is compared as a LONG because
    // OBJID values are negative, and LPARAM is wider on 64-bit builds.
    if (msg == WM_GETOBJECT && static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_NATIVEOM)) {
        // FakeExcel stores a raw pointer here without an AddRef. When that pointer is null the
        // window answers 0, which means it has no object to give.
        if (auto* object = reinterpret_cast<FakeObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            return LresultFromObject(IID_IDispatch, wParam, object);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window made with a parent is a child window, so FindWorkbookWindow can find it inside the main
// window's tree.
HWND Make(const wchar_t* cls, HWND parent) {
    return CreateWindowExW(0, cls, L"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// A fake Excel: its main window; its workbook window answers with `object`
// (or nothing) when asked for the object model.
struct FakeExcel {
    HWND main, desk, book;
    // When withBook is false there is no EXCEL7 window at all. When object is null the EXCEL7
    // window exists but gives no object.
    FakeExcel(FakeObject* object, bool withBook = true) {
        main = Make(L"XLMAIN", nullptr);
        desk = Make(L"XLDESK", main);
        book = withBook ? Make(L"EXCEL7", desk) : nullptr;
        if (book) SetWindowLongPtrW(book, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    }
    // Destroying the main window also destroys its XLDESK and EXCEL7 children.
    ~FakeExcel() { DestroyWindow(main); }
};

}  // namespace

int main() {
    // The thread joins a single-threaded apartment before LresultFromObject and the object-model
    // queries are used.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The host's own windows and object model, asked by the add-in as it
        // asks Excel: a sheet used in B5:D104, which then grows.
        standin::Excel excel;
        // Rows and columns here count from zero: (4,1) is B5 and (103,3) is D104. The used range
        // is therefore B5:D104, which starts at row 5 and spans 100 rows.
        standin::Sheet& sheet = excel.AddSheet(L"Book1", L"Data");
        sheet.SetNumber(4, 1, 1);
        sheet.SetNumber(103, 3, 1);
        xlhost::ExcelWindows windows(excel);
        Check(windows.Main() != nullptr, "the host makes its Excel windows");
        int row = 0, count = 0;
        Check(xll::platform::QueryUsedRowsInWindow(windows.Main(), L"Book1", L"Data", row, count) && row == 5 && count == 100,
              "the host's object model answers the used rows of a sheet starting at row 5");
        Check(!xll::platform::QueryUsedRowsInWindow(windows.Main(), L"Book1", L"Macro1", row, count),
              "the host's object model has no worksheet Macro1");
        SetExcel12EntryPt(&standin::Excel::Callback);
        MainThreadId = xll::platform::CurrentThreadId();
        ExcelVersion = 16;
        DestroyStore(UsedTopBottomCache);
        Check(xll::platform::QueryUsedRows(L"[Book1]Data", row, count) && row == 5 && count == 100,
              "the add-in finds the host's window through xlGetHwnd");
        // All 1048576 rows of column B, with the column counted from zero.
        const xll::CXlOper column = xll::CXlOper::Ref(sheet.Id(), XLREF12{0, 1048575, 1, 1});
        int first = -1, last = -1;
        Check(GetUsedRowBounds(column, first, last) && first == 4 && last == 103,
              "the add-in's used rows come from the host's object model");
        // Bounds 4 to 103 clip column B to rows 0 through 4, which is 5 rows, ending at B5.
        Check(ClipRowsToUsedRange(column, 1048576) == 5, "column B is read down to its last value, B5");
        // This writes B200, which lies below the cached last row of 103.
        sheet.SetNumber(199, 1, 1);
        Check(ClipRowsToUsedRange(column, 1048576) == 200, "a row gained below the cached bounds is read");
        Check(GetUsedRowBounds(column, first, last) && last == 199, "the main thread asked the object model again");
        xll::CXlOper other = xll::CXlOper::Ref(excel.AddSheet(L"Book1", L"Empty").Id(), XLREF12{0, 1048575, 0, 0});
        // A sheet with nothing in it reports first and last as 0, rather than failing.
        Check(GetUsedRowBounds(other, first, last) && first == 0 && last == 0, "an empty sheet is used in its first row");
        DestroyStore(UsedTopBottomCache);
    }
    // All three classes share WindowProc, but only EXCEL7 windows get a user-data pointer, so they
    // are the only ones that answer.
    for (const wchar_t* cls : {L"XLMAIN", L"XLDESK", L"EXCEL7"}) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = cls;
        RegisterClassW(&wc);
    }
    using namespace xll::platform;
    {
        // The two Excels differ only in their numbers, so each answer shows which Excel gave it.
        FakeObject* first = FakeWindowObject(5, 100);
        FakeObject* second = FakeWindowObject(1, 3);
        // Two Excels, both with Book1!Sheet1: each add-in asks its own.
        FakeExcel a(first), b(second);
        Check(FindWorkbookWindow(a.main) == a.book, "the workbook window is found inside its own main window");
        Check(FindWorkbookWindow(b.main) == b.book, "the second Excel's workbook window is its own");
        int row = 0, count = 0;
        Check(QueryUsedRowsInWindow(b.main, L"Book1", L"Sheet1", row, count) && row == 1 && count == 3,
              "the second Excel's used range comes from the second Excel");
        Check(QueryUsedRowsInWindow(a.main, L"Book1", L"Sheet1", row, count) && row == 5 && count == 100,
              "the first Excel's used range comes from the first Excel");
        Check(gLastLcid == kExcelAutomationLcid && kExcelAutomationLcid == 1033, "automation calls tell locale 1033");
        Check(!QueryUsedRowsInWindow(a.main, L"Book2", L"Sheet1", row, count), "an unknown workbook has no used range");
        Check(!QueryUsedRowsInWindow(a.main, L"Book1", L"Sheet9", row, count), "an unknown sheet has no used range");
        // The windows hold no references, so once the roots are released, gLiveObjects reaches
        // zero only if the add-in released everything it received.
        first->Release();
        second->Release();
    }
    Check(gLiveObjects == 0, "every automation object is released on every path");
    {
        // noBook has no EXCEL7 window, and silent has one with a null object.
        FakeExcel noBook(nullptr, false), silent(nullptr);
        int row = 0, count = 0;
        Check(FindWorkbookWindow(noBook.main) == nullptr, "a main window without workbook windows has none");
        Check(!QueryUsedRowsInWindow(noBook.main, L"Book1", L"Sheet1", row, count), "no workbook window: no used range");
        Check(!QueryUsedRowsInWindow(silent.main, L"Book1", L"Sheet1", row, count),
              "a window without an object model: no used range");
        Check(!QueryUsedRowsInWindow(nullptr, L"Book1", L"Sheet1", row, count), "no main window: no used range");
    }
    // VBA hands narrow texts in the ANSI code page: 0x80 is the euro sign in 1252.
    if (GetACP() == 1252) Check(WideFromAnsi("\x80 \xE9") == L"\u20AC \u00E9", "narrow texts widen by the ANSI code page");
    Check(WideFromAnsi("") == L"", "an empty narrow text widens to an empty text");
    // Opening the add-in initialises COM on Excel's main thread; closing it
    // gives that back, so once this thread gives back its own, COM is down.
    Check(TheApp.OnXllOpen() == 1 && TheApp.OnXllClose() == 1, "the add-in opens and closes");
    // This balances the test's own CoInitializeEx. A fresh CoInitialize then returns S_OK only if
    // no initialisation is still outstanding on this thread; it would return S_FALSE if the add-in
    // had left one.
    CoUninitialize();
    const HRESULT fresh = CoInitialize(nullptr);
    Check(fresh == S_OK, "closing the add-in balanced its CoInitialize with CoUninitialize");
    // This undoes the probing CoInitialize, whether it returned S_OK or S_FALSE.
    if (SUCCEEDED(fresh)) CoUninitialize();
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    // The exit code is 0 only when no Check failed.
    return gFailed == 0 ? 0 : 1;
}
