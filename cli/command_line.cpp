#include "cli/command_line.hpp"

#include "cli/dry_run.hpp"
#include "cli/option_specs.hpp"
#include "platform/d2xx/usb_device_name.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <cstdint>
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

bool isOption(const QString& argument, const QString& name) {
    for (const QString& dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
        const QString written = dashes + name;
        if (argument == written || argument.startsWith(written + QLatin1Char('='))) {
            return true;
        }
    }
    return false;
}

bool isKnownOption(const QString& argument) {
    if (!argument.startsWith(QLatin1Char('-'))) {
        return false;
    }
    QString name = argument.section(QLatin1Char('='), 0, 0);
    while (name.startsWith(QLatin1Char('-'))) {
        name.remove(0, 1);
    }
    return specNamed(name) != nullptr;
}

// The commands whose value names a chip.
const QStringList kChipCommands{QStringLiteral("show"), QStringLiteral("reset"),
                                QStringLiteral("bind"), QStringLiteral("unbind")};

// A command that names its chip by --port takes no value of its own ("--reset --port 1-2",
// "--port 1-2 --reset --yes"), but the parser would take the next argument for one. Such a
// command is handed over as "--reset=", and `bare` says that one was.
QStringList withBareCommands(const QStringList& arguments, bool& bare) {
    bare = false;
    const bool port = std::any_of(arguments.begin() + 1, arguments.end(), [](const QString& a) {
        return isOption(a, QStringLiteral("port"));
    });
    if (!port) {
        return arguments;
    }
    QStringList out = arguments;
    for (qsizetype i = 1; i < out.size(); ++i) {
        for (const QString& name : kChipCommands) {
            const bool alone =
                out[i] == QStringLiteral("--") + name || out[i] == QStringLiteral("-") + name;
            if (alone && (i + 1 == out.size() || isKnownOption(out[i + 1]))) {
                out[i] = QStringLiteral("--") + name + QLatin1Char('=');
                bare = true;
            }
        }
    }
    return out;
}

// --wait may stand without its number ("--wait", "--wait --yes"), but the parser would take
// the next argument for one. Such a --wait is handed over as "--wait=", which means the
// default. A number that is no option ("--wait -1") stays the value, to be refused.
QStringList withBareWait(const QStringList& arguments) {
    QStringList out = arguments;
    for (qsizetype i = 1; i < out.size(); ++i) {
        if (out[i] == QStringLiteral("--")) {
            break;
        }
        const bool alone = out[i] == QStringLiteral("--wait") || out[i] == QStringLiteral("-wait");
        if (alone && (i + 1 == out.size() || isKnownOption(out[i + 1]) ||
                      out[i + 1] == QStringLiteral("--"))) {
            out[i] = QStringLiteral("--wait=");
        }
    }
    return out;
}

// SECONDS of --wait: a whole number from 1 to kMaxWaitSeconds; empty, the default.
std::optional<QString> waitFailure(Invocation& invocation, const QString& text, bool writes) {
    if (!writes) {
        return QStringLiteral("--wait gilt nur für --reset, --restore und --rescue DATEI.");
    }
    if (text.isEmpty()) {
        invocation.waitSeconds = kDefaultWaitSeconds;
        return std::nullopt;
    }
    bool number = text.size() <= 4 && std::all_of(text.begin(), text.end(), [](QChar c) {
                      return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                  });
    const int seconds = number ? text.toInt(&number) : 0;
    if (!number || seconds < 1 || seconds > kMaxWaitSeconds) {
        return QStringLiteral("--wait: „%1“ ist keine Zahl von 1 bis %2 (Sekunden).")
            .arg(text)
            .arg(kMaxWaitSeconds);
    }
    invocation.waitSeconds = seconds;
    return std::nullopt;
}

// --port stands in SERIAL's place, and only there.
std::optional<QString> portFailure(const Invocation& invocation, bool bare, bool serialOption) {
    if (!d2xx::isUsbDeviceName(invocation.port.toStdString())) {
        return QStringLiteral("--port: „%1“ ist kein USB-Port, wie --list ihn zeigt (etwa 1-2 "
                              "oder 1-2.3).")
            .arg(invocation.port);
    }
    const QString both =
        QStringLiteral("Seriennummer und --port zugleich: nur eines von beiden nennt den Chip.");
    switch (invocation.command) {
    case Command::Show:
    case Command::Reset:
    case Command::Bind:
    case Command::Unbind:
        return bare ? std::nullopt : std::optional{both};
    case Command::Restore:
        return serialOption ? std::optional{both} : std::nullopt;
    default:
        return QStringLiteral("--port gilt nur für --show, --reset, --restore, --bind und "
                              "--unbind.");
    }
}

// The pair --pair names: four hex digits each, and none that a blank or broken chip shows.
std::optional<QString> pairFailure(Invocation& invocation, const QString& text) {
    if (invocation.command != Command::Reset) {
        return QStringLiteral("--pair gilt nur für --reset.");
    }
    if (invocation.familyPid) {
        return QStringLiteral("--pair und --family-pid zugleich: nur eines von beiden nennt das "
                              "neue Paar.");
    }
    invocation.newPair = driver::parseUsbPair(text.toStdString());
    if (!invocation.newPair) {
        return QStringLiteral("--pair: „%1“ ist kein Paar VVVV:PPPP aus je vier Hex-Ziffern.")
            .arg(text);
    }
    for (const std::uint16_t id : {invocation.newPair->vendorId, invocation.newPair->productId}) {
        if (id == 0x0000 || id == 0xFFFF) {
            return QStringLiteral("--pair: rarizoz schreibt %1 nicht: 0000 und FFFF zeigt ein "
                                  "leerer oder kaputter Chip, und ftdi_sio nimmt keines von "
                                  "beiden.")
                .arg(text);
        }
    }
    return std::nullopt;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& given) {
    bool bare = false;
    const QStringList arguments = withBareWait(withBareCommands(given, bare));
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
    QString pair;
    QString wait;
    for (const auto& [name, value] :
         {std::pair{"restore", &invocation.file}, std::pair{"port", &invocation.port},
          std::pair{"pair", &pair}, std::pair{"wait", &wait}}) {
        if (auto error = valueOnce(parser, QString::fromLatin1(name), *value)) {
            return UsageError{*error};
        }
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
    invocation.dryRun = parser.isSet(QStringLiteral("dry-run"));

    const bool writes = invocation.command == Command::Reset ||
                        invocation.command == Command::Restore ||
                        (invocation.command == Command::Rescue && !invocation.file.isEmpty());
    const bool serialOption = parser.isSet(QStringLiteral("serial"));
    if (parser.isSet(QStringLiteral("port"))) {
        if (auto error = portFailure(invocation, bare, serialOption)) {
            return UsageError{*error};
        }
    } else if (invocation.command == Command::Restore && !serialOption) {
        return UsageError{QStringLiteral("--restore braucht --serial SERIENNUMMER oder --port "
                                         "PORT.")};
    }
    if (parser.isSet(QStringLiteral("pair"))) {
        if (auto error = pairFailure(invocation, pair)) {
            return UsageError{*error};
        }
    }
    if (parser.isSet(QStringLiteral("wait"))) {
        if (auto error = waitFailure(invocation, wait, writes)) {
            return UsageError{*error};
        }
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
    if (auto error =
            dryRunFailure(invocation, parser.optionNames().count(QStringLiteral("dry-run")))) {
        return UsageError{*error};
    }
    return invocation;
}

} // namespace rarizoz::cli
