// A usbdevfs ioctl's argument in the client's memory, as umockdev hands it
// over, and the reply that completes the ioctl.
#pragma once

#include <umockdev.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace rarizoz::emulator {

// An ioctl's return value and errno.
struct IoctlReply {
    long result = 0;
    int error = 0;
};

struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// The client's memory at the pointer stored at offset in parent, copied
// here; changes go back to the client when the ioctl completes. Null for a
// null pointer or an empty block.
inline DataPtr resolve(UMockdevIoctlData* parent, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    return DataPtr(data);
}

template <typename T> bool load(const DataPtr& data, T& value) {
    if (!data || static_cast<std::size_t>(data->data_len) < sizeof(T)) {
        return false;
    }
    std::memcpy(&value, data->data, sizeof(T));
    return true;
}

template <typename T> void store(const DataPtr& data, const T& value) {
    std::memcpy(data->data, &value, sizeof(T));
}

} // namespace rarizoz::emulator
