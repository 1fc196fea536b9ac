// Whether Qt can bring up a platform for the window. When none of the platforms Qt tries
// starts (no display over SSH, an X display that is gone, an unknown -platform), Qt ends
// the process with an abort and a core dump; so the program asks first, before it makes
// the application object, and can say why in its own words.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

struct xcb_connection_t;

namespace rarizoz::toolkit {

// The environment variables Qt's choice of platform depends on; empty for unset.
struct PlatformEnvironment {
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE

    static PlatformEnvironment current();
};

// What Qt will try: the platforms in its order, lower-case and without their options
// ("xcb" for "xcb:nomitshm"), and the X display its xcb platform connects to.
struct PlatformRequest {
    QStringList platforms;
    bool named = false; // by -platform or QT_QPA_PLATFORM, not Qt's own default
    QString xDisplay;   // -display, else DISPLAY
};

// As Qt decides it: the last -platform of the arguments (the program's name first), else
// QT_QPA_PLATFORM, else Wayland where WAYLAND_DISPLAY is set or the session is a Wayland
// one, then xcb. A list ("wayland;xcb") is tried in turn.
PlatformRequest platformRequest(const QStringList& arguments, const PlatformEnvironment& env);

// Why one platform Qt would try cannot start.
struct PlatformFailure {
    enum class Reason {
        NoPlugin,            // no platform plugin of that name is installed
        NoXDisplay,          // xcb, but neither -display nor DISPLAY names an X display
        XDisplayUnreachable, // xcb, but no X server at `where` takes a connection
        NoWaylandCompositor, // a Wayland platform, but no compositor listens at `where`
    };
    QString platform;
    Reason reason = Reason::NoPlugin;
    QString where;   // the X display or the Wayland socket tried
    QString refusal; // an X server's reason for refusing, as it gave it
};

struct NoPlatform {
    PlatformRequest request;
    std::vector<PlatformFailure> failures; // one per platform tried, in Qt's order
};

struct XDisconnect {
    void operator()(xcb_connection_t* connection) const;
};

// The connection to the X server that the check made, to be let go once Qt has made its
// own: an X server resets when its last client leaves, and turns away whoever connects
// meanwhile, so Qt's connection right after a closed check could fail. Empty for other
// platforms.
using DisplayHold = std::unique_ptr<xcb_connection_t, XDisconnect>;

// A hold when a platform Qt tries can start: its plugin is installed and, for xcb and
// Wayland, a display server takes a connection. Other platforms (offscreen, vnc, eglfs, ...)
// count as available once their plugin is there.
std::variant<DisplayHold, NoPlatform> checkGuiPlatform(const QStringList& arguments);

} // namespace rarizoz::toolkit
