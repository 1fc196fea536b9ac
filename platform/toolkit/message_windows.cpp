#include "platform/toolkit/message_windows.hpp"

#include <memory>
#include <unordered_map>
#include <utility>

namespace rarizoz::toolkit {

namespace {

struct Windows {
    std::uintptr_t lastId = 0;
    // Shared, so that a window released inside its own method keeps that method alive until
    // it returns.
    std::unordered_map<std::uintptr_t, std::shared_ptr<const TWndMethod>> methods;
};

Windows& Registry() {
    static Windows windows;
    return windows;
}

std::uintptr_t IdOf(HWND Wnd) {
    return reinterpret_cast<std::uintptr_t>(Wnd);
}

} // namespace

HWND AllocateHWnd(TWndMethod Method) {
    if (!Method) {
        return nullptr;
    }
    Windows& windows = Registry();
    const std::uintptr_t id = ++windows.lastId;
    windows.methods.emplace(id, std::make_shared<const TWndMethod>(std::move(Method)));
    return reinterpret_cast<HWND>(id);
}

void DeallocateHWnd(HWND Wnd) {
    Registry().methods.erase(IdOf(Wnd));
}

bool IsWindow(HWND Wnd) {
    return Registry().methods.contains(IdOf(Wnd));
}

bool deliverMessage(HWND wnd, TMessage& message) {
    const auto& methods = Registry().methods;
    const auto found = methods.find(IdOf(wnd));
    if (found == methods.end()) {
        return false;
    }
    const std::shared_ptr<const TWndMethod> method = found->second;
    (*method)(message);
    return true;
}

} // namespace rarizoz::toolkit
