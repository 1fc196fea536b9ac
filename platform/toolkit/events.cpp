#include "platform/toolkit/events.hpp"

#include "platform/toolkit/application.hpp"

#include <QtGlobal>

namespace rarizoz::toolkit {

void Fire(const TNotifyEvent& Event, QObject* Sender) {
    if (!Event) {
        return;
    }
    try {
        Event(Sender);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException(Sender);
        } else {
            qWarning("rarizoz: exception from a handler while no application object exists");
        }
    }
}

} // namespace rarizoz::toolkit
