// Why Qt could not bring up a platform for the window. When none of the platforms Qt tries
// starts (no display over SSH, an X display that is gone, an unknown -platform), Qt says so
// in a fatal message and ends the process with an abort and a core dump. Qt decides; the
// program listens for that message while the application object is made, and then says why
// in its own words.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rarizoz::toolkit {

// The environment variables the explanation depends on; empty for unset.
struct PlatformEnvironment {
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE

    static PlatformEnvironment current();
};

// What was asked of Qt: the platforms named, lower-case and without their options ("xcb" for
// "xcb:nomitshm"), and the X display its xcb platform connects to.
struct PlatformRequest {
    QStringList platforms;
    bool named = false; // by -platform or QT_QPA_PLATFORM, not Qt's own default
    QString xDisplay;   // -display, else DISPLAY
};

// The last -platform of the arguments (the program's name first), else QT_QPA_PLATFORM, else
// Qt's default as Qt 6.4 to 6.8 make it: Wayland where WAYLAND_DISPLAY is set or the session
// is a Wayland one, then xcb. Used only where Qt did not name the platforms it tried.
PlatformRequest platformRequest(const QStringList& arguments, const PlatformEnvironment& env);

// What Qt reported of one platform it tried, from its message in category qt.qpa.plugin.
struct QtPlatformReport {
    QString platform;
    bool found = false; // the plugin is installed but did not start
    friend bool operator==(const QtPlatformReport&, const QtPlatformReport&) = default;
};

// "Could not find the Qt platform plugin "x" in "..."" (not installed) and "Could not load the
// Qt platform plugin "x" in "..." even though it was found." (installed, did not start).
std::optional<QtPlatformReport> platformReportOf(const QString& message);

// Whether a fatal message is Qt's word that no platform started, and the platforms it then
// lists as installed ("Available platform plugins are: a, b.").
bool isNoPlatformMessage(const QString& message);
QStringList availablePlatformsOf(const QString& message);

// Why one platform Qt tried did not start.
struct PlatformFailure {
    enum class Reason {
        NoPlugin,            // no platform plugin of that name is installed
        NoXDisplay,          // xcb, but neither -display nor DISPLAY names an X display
        XDisplayUnreachable, // xcb, but no X server at `where` takes a connection
        NoWaylandCompositor, // a Wayland platform, but no compositor listens at `where`
        DidNotStart,         // installed, and nothing the program can tell says why not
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

// Why no platform started: for each platform Qt reported, or where it reported none, for
// each one asked for (installed as Qt's fatal message lists them), what stands in its way.
NoPlatform explainNoPlatform(const QStringList& arguments,
                             const std::vector<QtPlatformReport>& reports,
                             const QString& fatalMessage);

} // namespace rarizoz::toolkit
