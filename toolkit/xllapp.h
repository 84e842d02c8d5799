// The toolkit's application object: the add-in derives one class from
// CXllApp and makes one static instance of it.
#pragma once

#include "toolkit/xloper.h"

namespace xll {

class CXllApp {
public:
    CXllApp();
    virtual ~CXllApp();
    CXllApp(const CXllApp&) = delete;
    CXllApp& operator=(const CXllApp&) = delete;

    // The application object, or null before it is built and after it is gone.
    static CXllApp* Instance();

    // Exception hook of the entry points: an exactly-CXlErrorException
    // becomes its Excel error, anything else "#ERROR: " and its message.
    virtual void OnException(CXlOper& result, const CXlRuntimeException& e);
};

// The base exception hook's work, also used when no application object exists.
void DefaultExceptionResult(CXlOper& result, const CXlRuntimeException& e);

}  // namespace xll
