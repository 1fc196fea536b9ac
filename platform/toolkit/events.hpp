// Notify events and component ownership in the shape the forms' code expects.
#ifndef RARIZOZ_PLATFORM_TOOLKIT_EVENTS_HPP
#define RARIZOZ_PLATFORM_TOOLKIT_EVENTS_HPP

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
template <class T> TNotifyEvent Bind(T* Object, void (T::*Handler)(QObject*)) {
    QPointer<T> target(Object);
    return [target, Handler](QObject* Sender) {
        if (target) {
            (target.data()->*Handler)(Sender);
        }
    };
}

// Calls the event if it is bound. An exception that escapes the handler goes to the
// application's central exception handler and stops here: it must never unwind through Qt.
void Fire(const TNotifyEvent& Event, QObject* Sender);

} // namespace rarizoz::toolkit

#endif
