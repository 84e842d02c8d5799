// The frame every exported worksheet entry point runs: wrap Excel's raw
// arguments, call the implementation, turn every failure into a cell value,
// and hand the result back through the calling thread's return slot.
//
//   XLL_ENTRY12(VSTACK_12, kVStackSpec, VSTACK_12_Impl, 7)
//
// defines the exported `VSTACK_12` taking 7 value arguments. Entry points
// with integer or text arguments spell their parameter list with
// XLL_ENTRY12_SIG.
#pragma once

#include <exception>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "toolkit/entry_params.h"
#include "toolkit/function_spec.h"
#include "toolkit/xloper.h"

namespace xll {

// A C% argument: Excel's NUL-terminated wide text, not owned.
class CXlTextArg {
public:
    explicit CXlTextArg(const XCHAR* text) : text_(text) {}
    bool IsPresent() const { return text_ != nullptr; }
    XStringView View() const;
    std::wstring Text() const { return WideFromXChars(View().data(), View().size()); }
    void Clear() { text_ = nullptr; }

private:
    const XCHAR* text_;
};

// The Function Arguments dialog extension: which function is being
// evaluated, and whether the dialog is open.
void XlWizardSetFunction(const wchar_t* name);
const wchar_t* XlWizardCurrentFunction();
bool XlIsInFormulaWizard();

// Turns a processor fault inside the implementation into a
// CXlStructuredException for the duration of a call, where the platform's
// compiler offers such a translation; restores the previous one afterwards.
class ScopedFaultTranslator {
public:
    ScopedFaultTranslator();
    ~ScopedFaultTranslator();
    ScopedFaultTranslator(const ScopedFaultTranslator&) = delete;
    ScopedFaultTranslator& operator=(const ScopedFaultTranslator&) = delete;
};

// Steps shared by both value forms: wizard steps, fault translation, the
// implementation call, result handling and exception hook.
void RunImplementation(const FunctionSpec& spec, CXlOper& result, CXlOper* (*call)(void*, CXlOper&), void* ctx);

namespace detail {

inline CXlOper Wrap(LPXLOPER12 p) { return CXlOper::FromArg12(p); }
inline CXlOper Wrap(LPXLOPER p) { return CXlOper::FromArg4(p); }
inline int32_t Wrap(int32_t v) { return v; }
inline CXlTextArg Wrap(const XCHAR* p) { return CXlTextArg(p); }

template <class T>
void Clear(T&) {}
inline void Clear(CXlTextArg& t) { t.Clear(); }

// Runs the frame; `Ret` hands the result back in the entry's value form.
template <class RetT, RetT (*Ret)(CXlOper&), class Impl, class... Raw>
RetT Run(const FunctionSpec& spec, Impl impl, Raw... raw) {
    CXlOper result;
    try {
        auto args = std::make_tuple(Wrap(raw)...);
        using Args = decltype(args);
        struct Ctx {
            Impl impl;
            Args* wrapped;
        } ctx{impl, &args};
        RunImplementation(spec, result,
                          [](void* c, CXlOper& res) -> CXlOper* {
                              auto* x = static_cast<Ctx*>(c);
                              return std::apply([&](auto&... a) { return x->impl(res, a...); }, *x->wrapped);
                          },
                          &ctx);
        std::apply([](auto&... a) { (Clear(a), ...); }, args);
    } catch (...) {
        // Only memory exhaustion while wrapping arguments gets here.
        result.SetErr(xlerrValue);
    }
    return Ret(result);
}

LPXLOPER12 Ret12(CXlOper& result);
LPXLOPER Ret4(CXlOper& result);

}  // namespace detail

template <class Impl, class... Raw>
LPXLOPER12 RunEntry12(const FunctionSpec& spec, Impl impl, Raw... raw) {
    return detail::Run<LPXLOPER12, &detail::Ret12>(spec, impl, raw...);
}

template <class Impl, class... Raw>
LPXLOPER RunEntry4(const FunctionSpec& spec, Impl impl, Raw... raw) {
    return detail::Run<LPXLOPER, &detail::Ret4>(spec, impl, raw...);
}

}  // namespace xll

// An XLOPER12 entry point with `N` value arguments (U or Q).
#define XLL_ENTRY12(Export, Spec, Impl, N)                                                  \
    XLL_EXPORT LPXLOPER12 XLL_CALL Export(XLL_PARAMS_##N(LPXLOPER12)) {                      \
        static_assert((Spec).args.size() == (N), "argument count differs from the record"); \
        return ::xll::RunEntry12((Spec), &Impl XLL_ARGS_##N);                                 \
    }

// An XLOPER entry point (older form) with `N` value arguments (R or P).
#define XLL_ENTRY4(Export, Spec, Impl, N)                                                   \
    XLL_EXPORT LPXLOPER XLL_CALL Export(XLL_PARAMS_##N(LPXLOPER)) {                          \
        static_assert((Spec).args.size() == (N), "argument count differs from the record"); \
        return ::xll::RunEntry4((Spec), &Impl XLL_ARGS_##N);                                  \
    }

// An entry point whose parameters are spelled out (integer or text
// arguments): Params is the parenthesised parameter list, Args the
// parenthesised argument names.
#define XLL_STRIP_PARENS(...) __VA_ARGS__
#define XLL_ENTRY_SIG(RetType, Runner, Export, Spec, Impl, Params, Args)                          \
    XLL_EXPORT RetType XLL_CALL Export Params {                                                     \
        static_assert((Spec).args.size() == std::tuple_size_v<decltype(std::make_tuple Args)>,     \
                      "argument count differs from the record");                                    \
        return ::xll::Runner((Spec), &Impl, XLL_STRIP_PARENS Args);                                 \
    }

// A second export name of an existing entry point (same address).
#if defined(__GNUC__)
#define XLL_ENTRY12_ALIAS(Alias, Target, N) \
    XLL_EXPORT LPXLOPER12 XLL_CALL Alias(XLL_PARAMS_##N(LPXLOPER12)) __attribute__((alias(#Target)));
#endif
