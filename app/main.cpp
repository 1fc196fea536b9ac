// Program entry: the locale's character set made UTF-8 first; then a command on the command
// line runs without a window, or else the application object and the main window come up and
// run, where Qt can have a platform.
#include "cli/backups.hpp"
#include "cli/command_line.hpp"
#include "cli/commands.hpp"
#include "cli/console.hpp"
#include "cli/exit_status.hpp"
#include "platform/toolkit/application.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/gui_platform.hpp"
#include "platform/toolkit/platform_watch.hpp"
#include "platform/toolkit/utf8_locale.hpp"
#include "ui/Unit1.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using rarizoz::toolkit::Application;
using rarizoz::toolkit::NoPlatform;
using rarizoz::toolkit::PlatformFailure;
using rarizoz::toolkit::PlatformWatch;
using rarizoz::toolkit::TApplication;
using rarizoz::Unit1::Form1;

namespace {

QString failureText(const PlatformFailure& failure) {
    switch (failure.reason) {
    case PlatformFailure::Reason::NoPlugin:
        return QStringLiteral("keine Qt-Plattform \"%1\"").arg(failure.platform);
    case PlatformFailure::Reason::NoXDisplay:
        return QStringLiteral("DISPLAY ist nicht gesetzt");
    case PlatformFailure::Reason::XDisplayUnreachable:
        return QStringLiteral("die X-Anzeige \"%1\" nimmt keine Verbindung an").arg(failure.where) +
               (failure.refusal.isEmpty() ? QString()
                                          : QStringLiteral(" (%1)").arg(failure.refusal));
    case PlatformFailure::Reason::NoWaylandCompositor:
        return QStringLiteral("kein Wayland-Compositor an \"%1\"").arg(failure.where);
    case PlatformFailure::Reason::DidNotStart:
        return QStringLiteral("die Qt-Plattform \"%1\" startet nicht").arg(failure.platform);
    }
    return failure.platform;
}

// One line: why no platform Qt tries can start, and where the commands are.
QString noWindowText(const NoPlatform& none) {
    QStringList reasons;
    for (const PlatformFailure& failure : none.failures) {
        reasons << failureText(failure);
    }
    if (reasons.isEmpty()) {
        reasons << QStringLiteral("es ist keine Qt-Plattform genannt");
    }
    const bool nothingSet = !none.request.named && none.failures.size() == 1 &&
                            none.failures.front().reason == PlatformFailure::Reason::NoXDisplay;
    if (nothingSet) {
        reasons = QStringList{QStringLiteral("weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt")};
    }
    return QStringLiteral("Kein Fenster möglich: ") + reasons.join(QStringLiteral("; ")) +
           QStringLiteral(". Ohne Bildschirm arbeiten die Befehle, die rarizoz --help nennt.");
}

int runWindow(const QStringList& arguments, int& argc, char** argv) {
    rarizoz::cli::keepBackupsForTheWindow();
    TApplication application(argc, argv);
    {
        // Qt ends the process when no platform it tries starts; the program says why first.
        const PlatformWatch watch(arguments, [](const NoPlatform& none) {
            rarizoz::cli::printError(noWindowText(none));
            std::fflush(stderr);
            std::_Exit(rarizoz::cli::kExitFailed);
        });
        Application->Initialize();
    }
    rarizoz::toolkit::loadLayoutFonts();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("VIR/UVE Rarizoz");
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before Qt or any thread reads the environment.
    rarizoz::toolkit::useUtf8Characters();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const rarizoz::cli::ParsedCommandLine parsed = rarizoz::cli::parseCommandLine(arguments);
    if (const auto* usage = std::get_if<rarizoz::cli::UsageError>(&parsed)) {
        rarizoz::cli::printError(usage->message);
        rarizoz::cli::printError(QStringLiteral("Hilfe: rarizoz --help"));
        return rarizoz::cli::kExitUsage;
    }
    const auto& invocation = std::get<rarizoz::cli::Invocation>(parsed);
    if (invocation.command == rarizoz::cli::Command::Window) {
        return runWindow(arguments, argc, argv);
    }
    QCoreApplication core(argc, argv);
    return rarizoz::cli::runCommand(invocation);
}
