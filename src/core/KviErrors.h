#pragma once
// The few errors that propagate. Everything else is a result code.
// Exactly two boundaries catch these: every COM method and every window/timer handler.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/KviText.h"  // Utf8, for exception texts built from wide strings

class TKviError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // An OLE system error code (negative HRESULT) when the error carries one; 0 otherwise.
    virtual int32_t OleCode() const { return 0; }
};

// A settings or configuration file exists but cannot be opened or read.
class TFileError : public TKviError {
  public:
    using TKviError::TKviError;
};

// Appending to or closing the diagnostic file failed.
class TInOutError : public TKviError {
  public:
    using TKviError::TKviError;
};

// An argument exceeds the width of a CAN library parameter, or a wait is too long.
class TRangeError : public TKviError {
  public:
    using TKviError::TKviError;
};

// A text read through an INI reader does not convert to the requested number.
class TConvertError : public TKviError {
  public:
    using TKviError::TKviError;
};

// The host's automation server answered a call with an error.
class TAutomationError : public TKviError {
  public:
    TAutomationError(const std::string& what, int32_t hr) : TKviError(what), hr_(hr) {}
    int32_t OleCode() const override { return hr_ < 0 ? hr_ : 0; }

  private:
    int32_t hr_;
};
