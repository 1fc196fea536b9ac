#include "platform/toolkit/exceptions.hpp"

namespace rarizoz::toolkit {

[[noreturn]] void Abort() {
    throw EAbort();
}

} // namespace rarizoz::toolkit
