#include "platform/toolkit/gui_platform.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStaticPlugin>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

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

// What a platform plugin's metadata says it provides.
QStringList platformKeys(const QJsonObject& metaData) {
    QStringList keys;
    if (!metaData.value(QLatin1String("IID"))
             .toString()
             .contains(QLatin1String("QPlatformIntegrationFactoryInterface"))) {
        return keys;
    }
    const QJsonArray names =
        metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
    for (const QJsonValue& name : names) {
        keys << name.toString();
    }
    return keys;
}

// Where Qt looks for platform plugins: the directory -platformpluginpath or
// QT_QPA_PLATFORM_PLUGIN_PATH names, and "platforms" under each library path (QT_PLUGIN_PATH,
// Qt's own plugin directory, the program's directory). Only the plugins' metadata is read;
// nothing is loaded.
QStringList installedPlatforms(const QStringList& arguments) {
    QStringList directories;
    const QString direct = lastValueOf(arguments, QStringLiteral("platformpluginpath"))
                               .value_or(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!direct.isEmpty()) {
        directories << direct << direct + QStringLiteral("/platforms");
    }
    QStringList libraryPaths =
        qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    libraryPaths << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    libraryPaths << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& path : libraryPaths) {
        directories << path + QStringLiteral("/platforms");
    }

    QStringList keys;
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        keys << platformKeys(plugin.metaData());
    }
    for (const QString& directory : directories) {
        const QDir dir(directory);
        for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            keys << platformKeys(QPluginLoader(dir.filePath(file)).metaData());
        }
    }
    return keys;
}

struct XConnection {
    DisplayHold taken;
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
    DisplayHold connection(xcb_connect(name.constData(), nullptr));
    XConnection result;
    if (xcb_connection_has_error(connection.get()) == 0) {
        result.taken = std::move(connection);
    }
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

std::variant<DisplayHold, PlatformFailure>
whyNot(const QString& platform, const QStringList& installed, const PlatformRequest& request) {
    using Reason = PlatformFailure::Reason;
    if (!installed.contains(platform, Qt::CaseInsensitive)) {
        return PlatformFailure{platform, Reason::NoPlugin, {}, {}};
    }
    if (platform == QLatin1String("xcb")) {
        if (request.xDisplay.isEmpty()) {
            return PlatformFailure{platform, Reason::NoXDisplay, {}, {}};
        }
        XConnection connection = tryXServer(request.xDisplay);
        if (!connection.taken) {
            return PlatformFailure{platform, Reason::XDisplayUnreachable, request.xDisplay,
                                   connection.refusal};
        }
        return std::move(connection.taken);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        // A socket handed down by the compositor cannot be tried without taking it.
        if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) {
            return DisplayHold{};
        }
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
    return DisplayHold{};
}

} // namespace

void XDisconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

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

std::variant<DisplayHold, NoPlatform> checkGuiPlatform(const QStringList& arguments) {
    NoPlatform none{platformRequest(arguments, PlatformEnvironment::current()), {}};
    const QStringList installed = installedPlatforms(arguments);
    for (const QString& platform : none.request.platforms) {
        std::variant<DisplayHold, PlatformFailure> tried =
            whyNot(platform, installed, none.request);
        if (DisplayHold* hold = std::get_if<DisplayHold>(&tried)) {
            return std::move(*hold);
        }
        none.failures.push_back(std::get<PlatformFailure>(std::move(tried)));
    }
    return none;
}

} // namespace rarizoz::toolkit
