#include "toolkit/entry.h"

#include "toolkit/per_thread.h"
#include "toolkit/platform.h"
#include "toolkit/xllapp.h"

namespace xll {

namespace {
constinit PerThread<const wchar_t*> tWizardFunction;
}

XStringView CXlTextArg::View() const {
    if (!text_) return {};
    size_t n = 0;
    while (text_[n]) ++n;
    return XStringView(text_, n);
}

// Without memory left for this thread's name, the name is not told.
void XlWizardSetFunction(const wchar_t* name) {
    if (const wchar_t** held = tWizardFunction.TryGet()) *held = name;
}

const wchar_t* XlWizardCurrentFunction() {
    const wchar_t* const* held = tWizardFunction.TryGet();
    return held ? *held : nullptr;
}

bool XlIsInFormulaWizard() { return platform::IsFunctionWizardOpen(); }

// Neither GCC target offers a translation of processor faults into C++
// exceptions (that needs a compiler's asynchronous exception model), so the
// scope installs nothing; a fault ends the process as in any native program.
ScopedFaultTranslator::ScopedFaultTranslator() = default;
ScopedFaultTranslator::~ScopedFaultTranslator() = default;

CXlStructuredException::CXlStructuredException(unsigned long code)
    : CXlRuntimeException([code] {
          wchar_t hex[32];
          swprintf(hex, 32, L"0x%lX", code);
          return FormatMessageText(L"'C' exception {0}", {hex});
      }()) {}

void RunImplementation(const FunctionSpec& spec, CXlOper& result, CXlOper* (*call)(void*, CXlOper&), void* ctx) {
    if (spec.wizardName) XlWizardSetFunction(spec.wizardName);
    if ((spec.flags & kWizardNA) && XlIsInFormulaWizard()) {
        result.SetErr(xlerrNA);
        return;
    }
    try {
        try {
            ScopedFaultTranslator translator;
            result.HandleResult(call(ctx, result));
        } catch (const CXlRuntimeException& e) {
            if (CXllApp* app = CXllApp::Instance()) app->OnException(result, e);
            else DefaultExceptionResult(result, e);
        } catch (const std::exception& e) {
            // Container and memory failures: shown like the toolkit's own.
            DefaultExceptionResult(result, CXlRuntimeException(WideFromUtf8(e.what())));
        }
    } catch (...) {
        // The hook itself failed (memory exhausted): nothing may leave the entry.
        result.Free();
    }
}

namespace detail {

LPXLOPER12 Ret12(CXlOper& result) {
    try {
        return result.Ret12();
    } catch (...) {
        CXlOper fallback;
        fallback.SetErr(xlerrValue);
        return fallback.Ret12();
    }
}

LPXLOPER Ret4(CXlOper& result) {
    try {
        return result.Ret4();
    } catch (...) {
        CXlOper fallback;
        fallback.SetErr(xlerrValue);
        return fallback.Ret4();
    }
}

}  // namespace detail

}  // namespace xll

// Excel gives back memory the add-in marked xlbitDLLFree.
XLL_EXPORT void XLL_CALL xlAutoFree12(LPXLOPER12 p) {
    if (p && (p->xltype & xlbitDLLFree)) xll::FreeDllMemory12(*p);
}

XLL_EXPORT void XLL_CALL xlAutoFree(LPXLOPER p) {
    if (p && (p->xltype & xlbitDLLFree)) xll::FreeDllMemory4(*p);
}
