// What --help and --version print; the manual page is made from the same text.
#include "cli/command_line.hpp"
#include "cli/option_specs.hpp"

namespace rarizoz::cli {

namespace {

constexpr qsizetype kHelpWidth = 79;
constexpr qsizetype kDescriptionColumn = 27;

// The option's head, then its description from the description column on, wrapped.
// The words in lines that fit from `column` on; the first line starts after `start`
// characters of its own.
QStringList fitted(const QString& text, qsizetype column, qsizetype start) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype at = lines.isEmpty() ? start : column;
        if (!line.isEmpty() && at + line.size() + 1 + word.size() > kHelpWidth) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
    return lines;
}

// A command's call too long for one line goes on under its name.
constexpr qsizetype kCallContinuation = 10;

QString wrapped(const QString& call, const QString& text) {
    const QStringList lines = fitted(text, kDescriptionColumn, kDescriptionColumn);
    const QString indent(kDescriptionColumn, QLatin1Char(' '));
    // Calls start after two blanks, which the fitting would drop.
    QStringList heads{call};
    if (call.size() > kHelpWidth) {
        heads = fitted(call, kCallContinuation, 2);
        heads.front().prepend(QStringLiteral("  "));
    }
    const QString head = heads.join(QLatin1Char('\n') + QString(kCallContinuation, u' '));
    QString out = head;
    if (heads.size() > 1 || head.size() + 2 > kDescriptionColumn) {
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
        "Vor der Frage, und mit --yes in den ersten Zeilen, nennen --reset, --restore\n"
        "und --rescue DATEI den Chip: Seriennummer, Beschreibung und USB-Port, Familie\n"
        "und EEPROM, das Paar jetzt und danach, dazu jedes Wort, das sich ändert\n"
        "(Adresse, alter und neuer Wert, die Prüfsumme darunter). Mit --dry-run hören\n"
        "sie dort auf, --bind und --unbind vor der Regel: nichts wird geschrieben,\n"
        "keine Sicherung, keine Regel, kein modprobe.\n"
        "\n"
        "Nach dem Schreiben:\n"
        "  Mit --wait, und nach einem am Terminal bestätigten Schreiben auch ohne,\n"
        "  bittet rarizoz, das Gerät aus- und wieder einzustecken, und hört udev zu.\n"
        "  Einen Chip, dessen Seriennummer kein anderer trägt, erkennt es an ihr, an\n"
        "  jedem Port; sonst an dem Port, den er verließ. Jedes andere Gerät nennt es\n"
        "  und wartet weiter. Aus sysfs, ohne etwas zu öffnen, sagt es die VID/PID des\n"
        "  Chips, den Treiber und die serielle Schnittstelle jedes Kanals, und ob\n"
        "  ftdi_sio ihn nahm; wenn nicht, warum (kein Eintrag in modules.alias: sudo\n"
        "  rarizoz --bind; ein Programm über usbfs). Kommt er mit seiner alten VID/PID\n"
        "  zurück, so hat er das Geschriebene nicht behalten: rarizoz nennt die\n"
        "  Sicherung und endet mit 1.\n"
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
        "  0  erledigt, auch wenn die VID/PID bereits FTDI Standard ist; bei --show\n"
        "     auch, wenn sich nicht sagen lässt, ob ftdi_sio das Paar nimmt\n"
        "  1  ein Fehler am Gerät, im EEPROM, an der Datei oder der Sicherung, die Frage\n"
        "     wurde verneint, der Chip kam mit seiner alten VID/PID zurück, oder das\n"
        "     Fenster fand keinen Bildschirm\n"
        "  2  falscher Aufruf, auch ein Befehl, der schreibt, ohne Terminal und ohne\n"
        "     --yes\n");
    return text;
}

QString versionText() {
    return QStringLiteral("rarizoz (VIR/UVE Rarizoz) " RARIZOZ_VERSION "\n");
}

} // namespace rarizoz::cli
