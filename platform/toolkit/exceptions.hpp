// Exceptions the toolkit knows about.
#pragma once

#include <exception>

namespace rarizoz::toolkit {

// Ends a handler quietly: the central exception handler shows nothing for it.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

} // namespace rarizoz::toolkit
