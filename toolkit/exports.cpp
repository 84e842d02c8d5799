// The module's hooks that Excel and Windows call, answered with the
// application object's steps, and the toolkit's exports that have no
// function of the add-in behind them.
#include "toolkit/host.h"
#include "toolkit/platform.h"
#include "toolkit/xllapp.h"

#if defined(_WIN32)
#include <windows.h>

// The static C++ runtime's pool for throwing exceptions when memory runs out
// (about 72 KB, taken at process attach): freed only by this function, which
// the runtime itself never calls.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

using xll::CXllApp;
using xll::CXlOper;

namespace {

CXllApp* AttachedApp() { return xll::XllEnsureAttached() ? CXllApp::Instance() : nullptr; }

#if !defined(_WIN32)
// Process detach on Linux: when the module is unloaded.
struct DetachAtUnload {
    ~DetachAtUnload() {
        if (CXllApp* app = CXllApp::Instance()) app->OnProcessDetach();
    }
} gDetachAtUnload;
#endif

}  // namespace

#if defined(_WIN32)
// Nothing may leave the loader's callback: an exception here would end
// Excel. A failed attach refuses the load instead.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    try {
        if (reason == DLL_PROCESS_ATTACH) return xll::XllEnsureAttached() ? TRUE : FALSE;
        if (reason == DLL_PROCESS_DETACH) {
            if (CXllApp* app = CXllApp::Instance()) app->OnProcessDetach();
            // Unloaded while the process goes on (Excel unloads an add-in
            // unticked in the Add-in Manager): the runtime's pool would stay
            // behind, once for every load.
            if (!reserved) __gnu_cxx::__freeres();
        }
        return TRUE;
    } catch (...) {
        return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
    }
}
#endif

XLL_EXPORT int XLL_CALL xlAutoOpen(void) {
    try {
        CXllApp* app = AttachedApp();
        return app ? app->AutoOpen() : 0;
    } catch (...) {
        return 0;
    }
}

XLL_EXPORT int XLL_CALL xlAutoClose(void) {
    try {
        CXllApp* app = AttachedApp();
        return app ? app->AutoClose() : 1;
    } catch (...) {
        return 0;
    }
}

XLL_EXPORT int XLL_CALL xlAutoAdd(void) { return 1; }

XLL_EXPORT int XLL_CALL xlAutoRemove(void) {
    try {
        CXllApp* app = AttachedApp();
        return app ? app->AutoRemove() : 1;
    } catch (...) {
        return 0;
    }
}

namespace {
// The Add-in Manager asks for the title with action 1.
CXlOper AddInManagerInfo(const CXlOper& action) {
    CXlOper a = action.IsRef() ? action.Coerce() : CXlOper::FromArg12(&action.Raw());
    CXllApp* app = AttachedApp();
    if (a.ToInt() == 1 && app) return CXlOper(app->Title());
    return CXlOper::Error(xlerrValue);
}
}  // namespace

XLL_EXPORT LPXLOPER12 XLL_CALL xlAddInManagerInfo12(LPXLOPER12 action) {
    try {
        return AddInManagerInfo(CXlOper::FromArg12(action)).Ret12();
    } catch (...) {
        return CXlOper::Error(xlerrValue).Ret12();
    }
}

XLL_EXPORT LPXLOPER XLL_CALL xlAddInManagerInfo(LPXLOPER action) {
    try {
        return AddInManagerInfo(CXlOper::FromArg4(action)).Ret4();
    } catch (...) {
        return CXlOper::Error(xlerrValue).Ret4();
    }
}

// 1 when the add-in's application object is alive in this process.
XLL_EXPORT int XLL_CALL xlCheckInstance(void) { return CXllApp::Instance() ? 1 : 0; }

// The toolkit's ribbon command and its event handlers: registered or
// exported by every add-in built on the toolkit; this add-in attaches no
// behaviour to them.
XLL_EXPORT int XLL_CALL RibbonCallback_12(void) { return 1; }
XLL_EXPORT int XLL_CALL RibbonCallback_4(void) { return 1; }
XLL_EXPORT int XLL_CALL CXllComImpl_OnCalculate(void) { return 1; }
XLL_EXPORT int XLL_CALL CXllComImpl_OnSheetActivate(void) { return 1; }
XLL_EXPORT int XLL_CALL CXllComImpl_OnSheetDeactivate(void) { return 1; }
XLL_EXPORT int XLL_CALL CXlApp_ObserverEventHandler12(void) { return 1; }
XLL_EXPORT int XLL_CALL CXlApp_ObserverEventHandler4(void) { return 1; }
