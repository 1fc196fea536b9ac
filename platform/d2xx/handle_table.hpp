// Opaque D2XX handles. A handle is a number dressed as a pointer, never an
// address: the table is asked whether it is live before anything is touched,
// and numbers are not reused, so a closed handle stays dead even after new
// opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace rarizoz::d2xx {

template <class T> class HandleTable {
public:
    void* add(std::unique_ptr<T> value) {
        const std::uintptr_t id = next_;
        next_ += kStride;
        live_.emplace(id, std::move(value));
        return reinterpret_cast<void*>(id);
    }

    // Null for a null, closed or unknown handle.
    T* find(const void* handle) const {
        const auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == live_.end() ? nullptr : it->second.get();
    }

    // Takes the entry out; null when the handle is not live.
    std::unique_ptr<T> remove(const void* handle) {
        const auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == live_.end()) {
            return nullptr;
        }
        std::unique_ptr<T> value = std::move(it->second);
        live_.erase(it);
        return value;
    }

    std::size_t size() const { return live_.size(); }

private:
    // Far from small integers and from zero, so that a stray 0, 1 or -1 is
    // never a handle.
    static constexpr std::uintptr_t kFirst = 0xD2000010;
    static constexpr std::uintptr_t kStride = 0x10;

    std::map<std::uintptr_t, std::unique_ptr<T>> live_;
    std::uintptr_t next_ = kFirst;
};

} // namespace rarizoz::d2xx
