#include "platform/toolkit/gui_platform.hpp"

#include <QFile>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace rarizoz::toolkit {

namespace {

// The value after the last `-name` or `--name` of the arguments: Qt takes its own options
// with one dash or two, each with its value in the next argument.
std::optional<QString> lastValueOf(const QStringList& arguments, const QString& name) {
    std::optional<QString> value;
    const QString option = QLatin1Char('-') + name;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == option || argument == QLatin1Char('-') + option) {
            value = arguments[++i];
        }
    }
    return value;
}

struct XConnection {
    bool taken = false;
    QString refusal; // the server's reason, where it gave one
};

// libxcb writes a server's reason for a refusal ("Authorization required, ...") to standard
// error; it is caught here, so that the program can say it in its own line.
XConnection tryXServer(const QString& display) {
    int caught[2] = {-1, -1};
    int savedError = -1;
    if (::pipe2(caught, O_CLOEXEC | O_NONBLOCK) == 0) {
        savedError = ::dup(STDERR_FILENO);
        if (savedError >= 0) {
            ::dup2(caught[1], STDERR_FILENO);
        }
    }
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    XConnection result;
    result.taken = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (savedError >= 0) {
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        char reason[512];
        const ssize_t length = ::read(caught[0], reason, sizeof reason);
        if (length > 0) {
            result.refusal = QString::fromLocal8Bit(reason, length).simplified();
        }
    }
    for (const int end : caught) {
        if (end >= 0) {
            ::close(end);
        }
    }
    return result;
}

// Where libwayland-client connects: WAYLAND_DISPLAY (wayland-0 when unset), in
// XDG_RUNTIME_DIR unless it is a path of its own; nothing without a runtime directory.
std::optional<QString> waylandSocket(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) {
        return name;
    }
    const QString runtimeDirectory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDirectory.isEmpty()) {
        return std::nullopt;
    }
    return runtimeDirectory + QLatin1Char('/') + name;
}

bool compositorListens(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    const bool listens =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return listens;
}

// What stands in the way of a platform Qt tried: found says whether its plugin is installed.
PlatformFailure whyNot(const QString& platform, bool found, const PlatformRequest& request) {
    using Reason = PlatformFailure::Reason;
    if (!found) {
        return PlatformFailure{platform, Reason::NoPlugin, {}, {}};
    }
    if (platform == QLatin1String("xcb")) {
        if (request.xDisplay.isEmpty()) {
            return PlatformFailure{platform, Reason::NoXDisplay, {}, {}};
        }
        const XConnection connection = tryXServer(request.xDisplay);
        if (!connection.taken) {
            return PlatformFailure{platform, Reason::XDisplayUnreachable, request.xDisplay,
                                   connection.refusal};
        }
    } else if (platform.startsWith(QLatin1String("wayland")) &&
               !qEnvironmentVariableIsSet("WAYLAND_SOCKET")) {
        QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
        if (name.isEmpty()) {
            name = QStringLiteral("wayland-0");
        }
        const std::optional<QString> socket = waylandSocket(name);
        if (!socket || !compositorListens(*socket)) {
            return PlatformFailure{
                platform, Reason::NoWaylandCompositor, socket.value_or(name), {}};
        }
    }
    return PlatformFailure{platform, Reason::DidNotStart, {}, {}};
}

// The quoted name after "Qt platform plugin ".
std::optional<QString> quotedPlatform(const QString& message) {
    static const QString marker = QStringLiteral("Qt platform plugin \"");
    const qsizetype start = message.indexOf(marker);
    if (start < 0) {
        return std::nullopt;
    }
    const qsizetype from = start + marker.size();
    const qsizetype end = message.indexOf(QLatin1Char('"'), from);
    if (end < 0) {
        return std::nullopt;
    }
    return message.mid(from, end - from).toLower();
}

} // namespace

PlatformEnvironment PlatformEnvironment::current() {
    return PlatformEnvironment{
        qEnvironmentVariable("QT_QPA_PLATFORM"),
        qEnvironmentVariable("DISPLAY"),
        qEnvironmentVariable("WAYLAND_DISPLAY"),
        qEnvironmentVariable("XDG_SESSION_TYPE"),
    };
}

PlatformRequest platformRequest(const QStringList& arguments, const PlatformEnvironment& env) {
    PlatformRequest request;
    QString names;
    if (const std::optional<QString> given = lastValueOf(arguments, QStringLiteral("platform"))) {
        names = *given;
        request.named = true;
    } else if (!env.qpaPlatform.isEmpty()) {
        names = env.qpaPlatform;
        request.named = true;
    } else if (!env.waylandDisplay.isEmpty() || env.sessionType == QLatin1String("wayland")) {
        names = QStringLiteral("wayland;xcb");
    } else {
        names = QStringLiteral("xcb");
    }
    for (const QString& entry : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).toLower();
        if (!name.isEmpty()) {
            request.platforms << name;
        }
    }
    // An empty -display leaves xcb to DISPLAY.
    request.xDisplay = lastValueOf(arguments, QStringLiteral("display")).value_or(QString());
    if (request.xDisplay.isEmpty()) {
        request.xDisplay = env.display;
    }
    return request;
}

std::optional<QtPlatformReport> platformReportOf(const QString& message) {
    const bool notFound =
        message.startsWith(QLatin1String("Could not find the Qt platform plugin"));
    const bool notLoaded =
        message.startsWith(QLatin1String("Could not load the Qt platform plugin"));
    if (!notFound && !notLoaded) {
        return std::nullopt;
    }
    const std::optional<QString> platform = quotedPlatform(message);
    if (!platform || platform->isEmpty()) {
        return std::nullopt;
    }
    return QtPlatformReport{*platform, notLoaded};
}

bool isNoPlatformMessage(const QString& message) {
    return message.contains(QLatin1String("no Qt platform plugin could be initialized"));
}

QStringList availablePlatformsOf(const QString& message) {
    static const QString marker = QStringLiteral("Available platform plugins are: ");
    const qsizetype start = message.indexOf(marker);
    if (start < 0) {
        return {};
    }
    const qsizetype from = start + marker.size();
    const qsizetype end = message.indexOf(QLatin1Char('.'), from);
    QStringList names;
    for (const QString& name :
         message.mid(from, end < 0 ? -1 : end - from).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const QString trimmed = name.trimmed().toLower(); !trimmed.isEmpty()) {
            names << trimmed;
        }
    }
    return names;
}

NoPlatform explainNoPlatform(const QStringList& arguments,
                             const std::vector<QtPlatformReport>& reports,
                             const QString& fatalMessage) {
    NoPlatform none{platformRequest(arguments, PlatformEnvironment::current()), {}};
    std::vector<QtPlatformReport> tried = reports;
    if (tried.empty()) {
        const QStringList available = availablePlatformsOf(fatalMessage);
        for (const QString& platform : none.request.platforms) {
            tried.push_back({platform, available.contains(platform)});
        }
    }
    for (const QtPlatformReport& report : tried) {
        none.failures.push_back(whyNot(report.platform, report.found, none.request));
    }
    return none;
}

} // namespace rarizoz::toolkit
