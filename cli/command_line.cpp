#include "cli/command_line.hpp"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>
#include <utility>
#include <vector>

namespace rarizoz::cli {

namespace {

constexpr qsizetype kHelpWidth = 79;
constexpr qsizetype kDescriptionColumn = 27;

enum class Group { Command, Option, Qt };

struct OptionSpec {
    QStringList names;
    QString valueName; // empty: a flag
    QString description;
    Group group;
    QString usageTail = {}; // what a command's line in the help shows after its value
};

const QString kSerialValue = QStringLiteral("SERIENNUMMER");

// Every option the program knows, in the order --help lists them. Qt's own options of
// QGuiApplication and QApplication are known so that parsing accepts them; the window's
// application object takes them out of the arguments itself.
const std::vector<OptionSpec>& optionSpecs() {
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> list{
            {{"list"},
             {},
             "listet jeden FTDI-Chip wie das Fenster: Gerät und Nummer, Seriennummer und "
             "Gerätebeschreibung, je Zeile durch Tabulatoren getrennt",
             Group::Command},
            {{"show"},
             kSerialValue,
             "liest das EEPROM des Chips und zeigt seine Vendor ID und Product ID, dazu seine "
             "Chipfamilie und deren FTDI Standard, den Treiber jedes Kanals und seine serielle "
             "Schnittstelle, und ob eine Regel von --bind sein Paar bindet",
             Group::Command},
            {{"reset"},
             kSerialValue,
             "ändert VID/PID des Chips in FTDI Standard 0403:6001, mit --family-pid in das "
             "Paar seiner Chipfamilie, und lässt alles andere im EEPROM, wie es war",
             Group::Command,
             QStringLiteral("[--family-pid] [--yes] [--no-backup]")},
            {{"restore"},
             QStringLiteral("DATEI"),
             "schreibt eine Sicherung zurück in den Chip, den --serial nennt, und vergleicht "
             "danach jedes Wort",
             Group::Command,
             QStringLiteral("--serial SERIENNUMMER [--yes] [--no-backup]")},
            {{"rescue"},
             {},
             "schreibt DATEI in den einen angeschlossenen Chip, dessen EEPROM kein gültiges "
             "Abbild hält (leer, oder die Prüfsumme stimmt nicht), und vergleicht danach jedes "
             "Wort; ohne DATEI listet es solche Chips und die Sicherungen, die passen",
             Group::Command,
             QStringLiteral("[DATEI [--yes] [--no-backup]]")},
            {{"bind"},
             kSerialValue,
             "lässt den Treiber ftdi_sio des Kernels den Chip mit seiner VID/PID nehmen, jetzt "
             "und bei jedem Einstecken, mit einer udev-Regel; das EEPROM bleibt, wie es ist "
             "(braucht Root)",
             Group::Command,
             QStringLiteral("[--yes]")},
            {{"unbind"},
             QStringLiteral("SERIENNUMMER|VVVV:PPPP"),
             "nimmt das zurück: entfernt die Regel von --bind für die VID/PID des Chips oder "
             "das genannte Paar und nimmt ftdi_sio das Paar (braucht Root)",
             Group::Command,
             QStringLiteral("[--yes]")},
            {{"h", "help"}, {}, "zeigt diese Hilfe (auch -h)", Group::Command},
            {{"v", "version"}, {}, "zeigt die Version (auch -v)", Group::Command},
            {{"serial"},
             kSerialValue,
             "der Chip für --restore, wie --list ihn zeigt; bei einem Chip mit zwei Kanälen "
             "mit dem Buchstaben des Kanals",
             Group::Option},
            {{"family-pid"},
             {},
             "für --reset: schreibt statt 0403:6001 das Paar, mit dem FTDI die Chipfamilie "
             "ausliefert: 0403:6010 für FT2232C/D und FT2232H, 0403:6011 für FT4232H, "
             "0403:6014 für FT232H, 0403:6015 für FT-X, 0403:6001 für die übrigen; die "
             "neueren Familien FT2233HP bis FT4232HA haben 0403:6040 bis 6048, doch ihr "
             "EEPROM schreibt rarizoz nicht",
             Group::Option},
            {{"yes"}, {}, "schreibt, ohne zu fragen", Group::Option},
            {{"no-backup"},
             {},
             "schreibt auch dann, wenn keine Sicherung möglich ist",
             Group::Option},
        };
        for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                                 "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle",
                                 "session", "display", "geometry", "style", "stylesheet"}) {
            list.push_back({{QString::fromLatin1(name)}, QStringLiteral("WERT"), {}, Group::Qt});
        }
        for (const char* name : {"reverse", "widgetcount"}) {
            list.push_back({{QString::fromLatin1(name)}, {}, {}, Group::Qt});
        }
        return list;
    }();
    return specs;
}

const OptionSpec* specNamed(const QString& name) {
    for (const OptionSpec& spec : optionSpecs()) {
        if (spec.names.contains(name)) {
            return &spec;
        }
    }
    return nullptr;
}

QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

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

// The option's head, then its description from the description column on, wrapped.
QString wrapped(const QString& head, const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && kDescriptionColumn + line.size() + 1 + word.size() > kHelpWidth) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
    const QString indent(kDescriptionColumn, QLatin1Char(' '));
    QString out = head;
    if (head.size() + 2 > kDescriptionColumn) {
        out += QLatin1Char('\n') + indent;
    } else {
        out += QString(kDescriptionColumn - head.size(), QLatin1Char(' '));
    }
    return out + lines.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
}

// A command is shown as a whole call with its long name; an option with all its names.
QString optionLines(Group group) {
    QString out;
    for (const OptionSpec& spec : optionSpecs()) {
        if (spec.group != group) {
            continue;
        }
        QString head;
        if (group == Group::Command) {
            head = QStringLiteral("  rarizoz ") + dashed(spec.names.back());
        } else {
            QStringList names;
            for (const QString& name : spec.names) {
                names << dashed(name);
            }
            head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        }
        for (const QString& part : {spec.valueName, spec.usageTail}) {
            if (!part.isEmpty()) {
                head += QLatin1Char(' ') + part;
            }
        }
        out += wrapped(head, spec.description);
    }
    return out;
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

QString helpText() {
    QString text = QStringLiteral(
        "rarizoz setzt die USB VID/PID im EEPROM von FTDI-Chips auf FTDI Standard\n"
        "0403:6001: im Fenster, oder mit einem Befehl ohne Fenster und ohne Bildschirm.\n"
        "\n"
        "Aufruf:\n");
    text += wrapped(QStringLiteral("  rarizoz [Qt-Optionen]"),
                    QStringLiteral("öffnet das Fenster; Qt-Optionen wie -platform NAME und "
                                   "-style NAME gelten ihm"));
    text += optionLines(Group::Command);
    text += QStringLiteral("\nOptionen:\n");
    text += optionLines(Group::Option);
    text += QStringLiteral(
        "\n"
        "Vor dem Schreiben fragen --reset, --restore und --rescue am Terminal nach;\n"
        "ohne Terminal schreiben sie nur mit --yes. --reset schreibt nichts, wenn die\n"
        "VID/PID bereits FTDI Standard ist: ohne --family-pid genügt eine der beiden,\n"
        "mit --family-pid zählt nur genau das Paar der Chipfamilie, und die Frage\n"
        "nennt dieses Paar. --restore schreibt nur eine Datei, die so groß ist wie\n"
        "das EEPROM des Chips, deren Prüfsumme stimmt und die dieselbe Seriennummer\n"
        "trägt wie das EEPROM des Chips. --rescue schreibt nur, wenn genau ein\n"
        "angeschlossener Chip kein gültiges Abbild hält, und nur eine Datei, die ein\n"
        "gültiges Abbild für Familie und EEPROM dieses Chips ist; einen Chip mit\n"
        "gültigem Abbild ändert nur --restore.\n"
        "\n"
        "Zwei Wege zum Standardtreiber ftdi_sio des Kernels:\n"
        "  --reset schreibt FTDI Standard 0403:6001 ins EEPROM. Danach nimmt jeder\n"
        "  Rechner den Chip mit ftdi_sio, die Software des Herstellers aber findet ihn\n"
        "  nicht mehr an seinem Paar. Zurück geht es mit --restore und der Sicherung.\n"
        "  --bind ändert am Chip nichts: eine udev-Regel in /etc/udev/rules.d lässt\n"
        "  ftdi_sio auf diesem Rechner das Paar des Herstellers nehmen, gleich und bei\n"
        "  jedem Einstecken. Zurück geht es mit --unbind, ohne Sicherung. Hat der\n"
        "  Kernel das Paar einmal, nimmt ftdi_sio jedes Gerät mit diesem Paar, bis\n"
        "  --unbind oder bis zum nächsten Neustart. --bind und --unbind fragen am\n"
        "  Terminal nach wie --reset und brauchen Root-Rechte:\n"
        "  sudo rarizoz --bind SERIENNUMMER.\n"
        "\n"
        "Sicherungen:\n"
        "  Vor jedem Schreiben ins EEPROM, im Fenster wie mit --reset, --restore und\n"
        "  --rescue, speichert rarizoz das EEPROM, wie es eben gelesen wurde, Wort für\n"
        "  Wort in $XDG_STATE_HOME/rarizoz/backups/, ohne XDG_STATE_HOME in\n"
        "  ~/.local/state/rarizoz/backups/. Der Name ist SERIENNUMMER-TYP-ZEIT.bin mit\n"
        "  der Zeit in UTC, etwa VQ000001-FT232R-20261222T101500Z.bin, bei einem Chip\n"
        "  ohne Seriennummer ohne_Seriennummer-TYP-ZEIT.bin; nur der Benutzer darf die\n"
        "  Datei lesen. Keine Sicherung ersetzt eine ältere. Lässt sich keine Sicherung\n"
        "  speichern, so schreibt das Fenster dennoch und meldet das in einer Zeile auf\n"
        "  der Standardfehlerausgabe; die Befehle schreiben dann nicht, außer mit\n"
        "  --no-backup. Bleibt ein Schreiben halb stehen und lässt sich das alte EEPROM\n"
        "  nicht zurückschreiben, so nennt rarizoz die Sicherung und den Befehl\n"
        "  rarizoz --rescue SICHERUNG, der sie zurückschreibt.\n"
        "\n"
        "Rückgabewert:\n"
        "  0  erledigt, auch wenn die VID/PID bereits FTDI Standard ist\n"
        "  1  ein Fehler am Gerät, im EEPROM, an der Datei oder der Sicherung, die Frage\n"
        "     wurde verneint, oder das Fenster fand keinen Bildschirm\n"
        "  2  falscher Aufruf, auch ein Befehl, der schreibt, ohne Terminal und ohne\n"
        "     --yes\n");
    return text;
}

QString versionText() {
    return QStringLiteral("rarizoz (VIR/UVE Rarizoz) " RARIZOZ_VERSION "\n");
}

} // namespace rarizoz::cli
