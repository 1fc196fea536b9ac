// Program entry: a command on the command line runs without a window; otherwise the
// application object and the main window come up and run.
#include "cli/backups.hpp"
#include "cli/command_line.hpp"
#include "cli/commands.hpp"
#include "cli/console.hpp"
#include "cli/exit_status.hpp"
#include "platform/toolkit/application.hpp"
#include "platform/toolkit/fonts.hpp"
#include "ui/Unit1.hpp"

#include <QCoreApplication>
#include <QStringList>

#include <variant>

using rarizoz::toolkit::Application;
using rarizoz::toolkit::TApplication;
using rarizoz::Unit1::Form1;

namespace {

int runWindow(int& argc, char** argv) {
    rarizoz::cli::keepBackupsForTheWindow();
    TApplication application(argc, argv);
    Application->Initialize();
    rarizoz::toolkit::loadLayoutFonts();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("VIR/UVE Rarizoz");
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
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
        return runWindow(argc, argv);
    }
    QCoreApplication core(argc, argv);
    return rarizoz::cli::runCommand(invocation);
}
