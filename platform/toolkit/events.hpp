// Notify events and component ownership in the shape the forms' code expects.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace rarizoz::toolkit {

// A component is a QObject: its parent owns it and destroys it with itself.
using TComponent = QObject;

// A handler called with the sender only; empty until bound.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Binds a member handler to its object. Once the object is gone the event does nothing,
// so a late signal cannot reach a destroyed form.
template <class T> TNotifyEvent bind(T* object, void (T::*handler)(QObject*)) {
    QPointer<T> target(object);
    return [target, handler](QObject* Sender) {
        if (target) {
            (target.data()->*handler)(Sender);
        }
    };
}

// Calls the event if it is bound. An exception that escapes the handler goes to the
// application's central exception handler and stops here: it must never unwind through Qt.
void fire(const TNotifyEvent& event, QObject* sender);

} // namespace rarizoz::toolkit
