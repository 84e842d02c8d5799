#include "toolkit/xllapp.h"

#include <typeinfo>

namespace xll {

namespace {
CXllApp* gApp = nullptr;
}

CXllApp::CXllApp() { gApp = this; }

CXllApp::~CXllApp() {
    if (gApp == this) gApp = nullptr;
}

CXllApp* CXllApp::Instance() { return gApp; }

void CXllApp::OnException(CXlOper& result, const CXlRuntimeException& e) { DefaultExceptionResult(result, e); }

void DefaultExceptionResult(CXlOper& result, const CXlRuntimeException& e) {
    if (typeid(e) == typeid(CXlErrorException)) {
        result.SetErr(static_cast<const CXlErrorException&>(e).ErrorCode());
        return;
    }
    result.SetText(FormatMessageText(L"#ERROR: {0}", {e.Message()}));
}

}  // namespace xll
