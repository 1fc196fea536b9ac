#include "cli/option_specs.hpp"

namespace rarizoz::cli {

namespace {

const QString kSerialValue = QStringLiteral("SERIENNUMMER");

} // namespace

// Every option the program knows, in the order --help lists them. Qt's own options of
// QGuiApplication and QApplication are known so that parsing accepts them; the window's
// application object takes them out of the arguments itself.
const std::vector<OptionSpec>& optionSpecs() {
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> list{
            {{"list"},
             {},
             "listet jeden FTDI-Chip wie das Fenster: Gerät und Nummer, Seriennummer und "
             "Gerätebeschreibung, dazu den USB-Port, an dem er steckt, je Zeile durch "
             "Tabulatoren getrennt",
             Group::Command},
            {{"show"},
             kSerialValue,
             "liest das EEPROM des Chips und zeigt seine Vendor ID und Product ID, dazu seine "
             "Chipfamilie und deren FTDI Standard, den Treiber jedes Kanals und seine serielle "
             "Schnittstelle, ob eine Regel von --bind sein Paar bindet, und ob ftdi_sio des "
             "laufenden Kernels das Paar, das der Chip jetzt am Bus zeigt, von sich aus nimmt "
             "(nach modules.alias)",
             Group::Command},
            {{"reset"},
             kSerialValue,
             "ändert VID/PID des Chips in FTDI Standard 0403:6001, mit --family-pid in das "
             "Paar seiner Chipfamilie, mit --pair in das genannte, und lässt alles andere im "
             "EEPROM, wie es war",
             Group::Command,
             QStringLiteral(
                 "[--family-pid | --pair VVVV:PPPP] [--yes] [--no-backup] [--wait [SEKUNDEN]]")},
            {{"restore"},
             QStringLiteral("DATEI"),
             "schreibt eine Sicherung zurück in den Chip, den --serial nennt, und vergleicht "
             "danach jedes Wort",
             Group::Command,
             QStringLiteral("--serial SERIENNUMMER [--yes] [--no-backup] [--wait [SEKUNDEN]]")},
            {{"rescue"},
             {},
             "schreibt DATEI in den einen angeschlossenen Chip, dessen EEPROM kein gültiges "
             "Abbild hält (leer, oder die Prüfsumme stimmt nicht), und vergleicht danach jedes "
             "Wort; ohne DATEI listet es solche Chips und die Sicherungen, die passen",
             Group::Command,
             QStringLiteral("[DATEI [--yes] [--no-backup] [--wait [SEKUNDEN]]]")},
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
            {{"port"},
             QStringLiteral("PORT"),
             "nennt den Chip an Stelle von SERIENNUMMER durch den USB-Port, an dem er steckt, "
             "wie --list ihn zeigt (etwa 1-2 oder 1-2.3): für --show, --reset, --restore, "
             "--bind und --unbind, etwa rarizoz --reset --port 1-2. So lassen sich Chips "
             "auseinanderhalten, die dieselbe Seriennummer tragen oder keine",
             Group::Option},
            {{"family-pid"},
             {},
             "für --reset: schreibt statt 0403:6001 das Paar, mit dem FTDI die Chipfamilie "
             "ausliefert: 0403:6010 für FT2232C/D und FT2232H, 0403:6011 für FT4232H, "
             "0403:6014 für FT232H, 0403:6015 für FT-X, 0403:6001 für die übrigen; die "
             "neueren Familien FT2233HP bis FT4232HA haben 0403:6040 bis 6048, doch ihr "
             "EEPROM schreibt rarizoz nicht",
             Group::Option},
            {{"pair"},
             QStringLiteral("VVVV:PPPP"),
             "für --reset: schreibt statt 0403:6001 dieses Paar, je vier Hex-Ziffern; 0000 "
             "und FFFF nimmt rarizoz nicht",
             Group::Option},
            {{"yes"}, {}, "schreibt, ohne zu fragen", Group::Option},
            {{"no-backup"},
             {},
             "schreibt auch dann, wenn keine Sicherung möglich ist",
             Group::Option},
            {{"wait"},
             QStringLiteral("[SEKUNDEN]"),
             "für --reset, --restore und --rescue DATEI: bittet nach dem Schreiben, das Gerät "
             "aus- und wieder einzustecken, wartet darauf höchstens SEKUNDEN (1 bis 3600, "
             "ohne Zahl 120) und sagt dann, mit welcher VID/PID es zurückkam und welcher "
             "Treiber jeden Kanal nahm; Strg+C beendet das Warten. Nach einem am Terminal "
             "bestätigten Schreiben wartet rarizoz auch ohne --wait 120 Sekunden, mit --yes "
             "oder ohne Terminal nur mit --wait",
             Group::Option},
            {{"dry-run"},
             {},
             "für --reset, --restore, --rescue DATEI, --bind und --unbind: liest und prüft den "
             "Chip wie sonst und zeigt, was geschrieben würde (die Wörter, oder die udev-Regel "
             "und das Paar für ftdi_sio), schreibt aber nichts: kein Wort, keine Sicherung, "
             "keine Regel, kein modprobe; der Rückgabewert ist der, den der Befehl bis dahin "
             "hätte",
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

} // namespace rarizoz::cli
