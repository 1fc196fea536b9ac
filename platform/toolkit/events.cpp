#include "platform/toolkit/events.hpp"

#include "platform/toolkit/application.hpp"

#include <QtGlobal>

namespace rarizoz::toolkit {

void fire(const TNotifyEvent& event, QObject* sender) {
    if (!event) {
        return;
    }
    try {
        event(sender);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException(sender);
        } else {
            qWarning("rarizoz: exception from a handler while no application object exists");
        }
    }
}

} // namespace rarizoz::toolkit
