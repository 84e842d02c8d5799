// The toolkit's exception family. Implementations and conversions report
// failures by throwing one of these; the entry frame turns them into a cell
// value (an Excel error, or "#ERROR: " and the message).
#pragma once

#include <stdexcept>
#include <string>

#include "toolkit/text.h"

namespace xll {

class CXlRuntimeException : public std::exception {
public:
    explicit CXlRuntimeException(std::wstring message) : message_(std::move(message)), narrow_(Utf8FromWide(message_)) {}
    const std::wstring& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::string narrow_;
};

// Carries an Excel error code; the entry frame shows it as that error value.
class CXlErrorException : public CXlRuntimeException {
public:
    explicit CXlErrorException(int errorCode)
        : CXlRuntimeException(L"Excel error " + std::to_wstring(errorCode)), code_(errorCode) {}
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

class CXlConversionException : public CXlRuntimeException {
    using CXlRuntimeException::CXlRuntimeException;
};

class CXlUninitializedOperException : public CXlRuntimeException {
    using CXlRuntimeException::CXlRuntimeException;
};

// A processor fault inside an implementation: "'C' exception 0x...".
class CXlStructuredException : public CXlRuntimeException {
public:
    explicit CXlStructuredException(unsigned long code);
};

class CXlOutOfRangeException : public CXlRuntimeException {
    using CXlRuntimeException::CXlRuntimeException;
};

class CXlBadOperTypeException : public CXlRuntimeException {
    using CXlRuntimeException::CXlRuntimeException;
};

class CXlIllegalArgumentException : public CXlRuntimeException {
    using CXlRuntimeException::CXlRuntimeException;
};

}  // namespace xll
