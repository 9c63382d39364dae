#pragma once

#include "exception.h"

// The error classes the layer raises.  All carry a message text; the class
// name is what the last-resort error box shows.

// A stored window layout could not be read.
class EReadError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EReadError"; }
};

// A fatal error while decoding a JPEG picture: "JPEG error #N".
class EJPEG : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EJPEG"; }
};

// The silent error: the application object reports nothing for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EAbort"; }
};
