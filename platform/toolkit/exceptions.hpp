// Exceptions the toolkit knows about.
#ifndef RARIZOZ_PLATFORM_TOOLKIT_EXCEPTIONS_HPP
#define RARIZOZ_PLATFORM_TOOLKIT_EXCEPTIONS_HPP

#include <exception>

namespace rarizoz::toolkit {

// Ends a handler quietly: the central exception handler shows nothing for it.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] void Abort();

} // namespace rarizoz::toolkit

#endif
