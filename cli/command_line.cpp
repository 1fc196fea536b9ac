#include "cli/command_line.hpp"

#include "cli/option_specs.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>
#include <utility>
#include <vector>

namespace rarizoz::cli {

namespace {

// Why parse() failed, in German: an unknown option, or a value missing at the end.
QString parseFailure(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList shown;
        for (const QString& name : unknown) {
            shown << dashed(name);
        }
        return QStringLiteral("Unbekannte Option: ") + shown.join(QStringLiteral(", "));
    }
    if (arguments.size() > 1) {
        QString last = arguments.last();
        while (last.startsWith(QLatin1Char('-'))) {
            last.remove(0, 1);
        }
        const OptionSpec* spec = specNamed(last);
        if (spec != nullptr && !spec->valueName.isEmpty()) {
            return QStringLiteral("Nach %1 fehlt %2.").arg(arguments.last(), spec->valueName);
        }
    }
    return QStringLiteral("Falscher Aufruf: ") + parser.errorText();
}

// Value options may be given once: two serial numbers would leave open which chip is meant.
std::optional<QString> valueOnce(const QCommandLineParser& parser, const QString& name,
                                 QString& value) {
    const QStringList values = parser.values(name);
    if (values.size() > 1) {
        return QStringLiteral("--%1 darf nur einmal stehen.").arg(name);
    }
    if (!values.isEmpty()) {
        value = values.front();
    }
    return std::nullopt;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options have a single dash (-platform xcb); ours may have one or two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionSpec& spec : optionSpecs()) {
        QCommandLineOption option(spec.names, spec.description, spec.valueName);
        parser.addOption(option);
    }
    if (!parser.parse(arguments)) {
        return UsageError{parseFailure(parser, arguments)};
    }
    // Only --rescue takes an argument of its own, and one at most.
    const QStringList positional = parser.positionalArguments();
    const bool rescue = parser.isSet(QStringLiteral("rescue"));
    if (positional.size() > (rescue ? 1 : 0)) {
        return UsageError{QStringLiteral("Unerwartetes Argument: ") + positional.back()};
    }

    Invocation invocation;
    if (parser.isSet(QStringLiteral("help"))) {
        invocation.command = Command::Help;
        return invocation;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        invocation.command = Command::Version;
        return invocation;
    }

    int commands = 0;
    for (const auto& [name, command] :
         {std::pair{"list", Command::List}, std::pair{"show", Command::Show},
          std::pair{"reset", Command::Reset}, std::pair{"restore", Command::Restore},
          std::pair{"rescue", Command::Rescue}, std::pair{"bind", Command::Bind},
          std::pair{"unbind", Command::Unbind}}) {
        if (parser.isSet(QString::fromLatin1(name))) {
            invocation.command = command;
            ++commands;
        }
    }
    if (commands > 1) {
        return UsageError{
            QStringLiteral("Nur ein Befehl auf einmal: --list, --show, --reset, --restore, "
                           "--rescue, --bind oder --unbind.")};
    }
    for (const char* name : {"show", "reset", "serial", "bind", "unbind"}) {
        if (auto error = valueOnce(parser, QString::fromLatin1(name), invocation.serial)) {
            return UsageError{*error};
        }
    }
    if (auto error = valueOnce(parser, QStringLiteral("restore"), invocation.file)) {
        return UsageError{*error};
    }
    if (rescue && !positional.isEmpty()) {
        invocation.file = positional.front();
    }
    // A colon makes it a pair: no serial of an FTDI chip has one.
    if (invocation.command == Command::Unbind && invocation.serial.contains(QLatin1Char(':'))) {
        invocation.pair = driver::parseUsbPair(invocation.serial.toStdString());
        if (!invocation.pair) {
            return UsageError{QStringLiteral("--unbind: „%1“ ist kein Paar VVVV:PPPP aus je vier "
                                             "Hex-Ziffern.")
                                  .arg(invocation.serial)};
        }
        invocation.serial.clear();
    }
    invocation.yes = parser.isSet(QStringLiteral("yes"));
    invocation.noBackup = parser.isSet(QStringLiteral("no-backup"));
    invocation.familyPid = parser.isSet(QStringLiteral("family-pid"));

    const bool writes = invocation.command == Command::Reset ||
                        invocation.command == Command::Restore ||
                        (invocation.command == Command::Rescue && !invocation.file.isEmpty());
    if (invocation.command == Command::Restore && !parser.isSet(QStringLiteral("serial"))) {
        return UsageError{QStringLiteral("--restore braucht --serial SERIENNUMMER.")};
    }
    if (invocation.command != Command::Restore && parser.isSet(QStringLiteral("serial"))) {
        return UsageError{QStringLiteral("--serial gilt nur für --restore.")};
    }
    if (invocation.familyPid && invocation.command != Command::Reset) {
        return UsageError{QStringLiteral("--family-pid gilt nur für --reset.")};
    }
    const bool binds = invocation.command == Command::Bind || invocation.command == Command::Unbind;
    if (!writes && !binds && invocation.yes) {
        return UsageError{QStringLiteral("--yes gilt nur für --reset, --restore, --rescue DATEI, "
                                         "--bind und --unbind.")};
    }
    if (!writes && invocation.noBackup) {
        return UsageError{QStringLiteral("--no-backup gilt nur für --reset, --restore und "
                                         "--rescue DATEI.")};
    }
    return invocation;
}

} // namespace rarizoz::cli
