#include "cli/chip_naming.hpp"

#include "cli/command_steps.hpp"
#include "cli/console.hpp"
#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/little_endian.hpp"
#include "platform/toolkit/text.hpp"

#include <QStringList>

#include <cstring>
#include <string>
#include <string_view>

namespace rarizoz::cli {

namespace {

QString hexWord(std::uint16_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString wordText(const WordChange& change, std::size_t checksumWord) {
    QString text =
        QStringLiteral("0x%1: %2 → %3")
            .arg(QStringLiteral("%1").arg(change.word, 2, 16, QLatin1Char('0')).toUpper(),
                 hexWord(change.before), hexWord(change.after));
    if (change.word == checksumWord) {
        text += QStringLiteral(" (Prüfsumme)");
    }
    return text;
}

QString bufferText(const char* buffer, std::size_t size) {
    return toolkit::fromLatin1(std::string_view(buffer, ::strnlen(buffer, size)));
}

// The port the chip sits at: the one it was named by, or where its serial's chip sits.
QString portOf(const ChipName& name) {
    if (name.byPort()) {
        return name.port;
    }
    const auto found = d2xx::chipWithSerial(toolkit::toLatin1(name.serial));
    const auto* chip = std::get_if<d2xx::ChipOnBus>(&found);
    return chip == nullptr ? QString() : QString::fromStdString(chip->portPath);
}

std::vector<std::uint8_t> prefixOf(std::span<const std::uint8_t> bytes, std::size_t size) {
    return std::vector<std::uint8_t>(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// The chip's strings and pair as the image holds them.
void nameFromImage(ChipNaming& naming, std::optional<d2xx::ChipFamily> family,
                   std::span<const std::uint8_t> image) {
    const d2xx::DecodeResult decoded = d2xx::decodeEeprom(family, image);
    if (const auto* contents = std::get_if<d2xx::EepromContents>(&decoded)) {
        naming.description = toolkit::fromLatin1(contents->description);
    }
    if (d2xx::serialNumberEnabled(image)) {
        naming.serial = toolkit::fromLatin1(d2xx::storedSerialNumber(image));
    }
    naming.pairNow = imagePairText(image);
}

} // namespace

QString partText(d2xx::EepromPart part, bool blank) {
    switch (part) {
    case d2xx::EepromPart::Internal:
        return QStringLiteral("internes EEPROM");
    case d2xx::EepromPart::Words64:
        // A blank part reads as two equal halves, whatever its size.
        return blank ? QStringLiteral("EEPROM unbekannter Größe")
                     : QStringLiteral("EEPROM mit 64 Wörtern");
    case d2xx::EepromPart::Larger:
        return QStringLiteral("EEPROM mit 128 Wörtern oder mehr");
    }
    return QStringLiteral("EEPROM");
}

void nameWords(ChipNaming& naming, std::span<const std::uint8_t> footprint,
               std::span<const std::uint8_t> target, const d2xx::WriteRule& rule,
               std::size_t checksumWord) {
    const std::size_t words = footprint.size() / 2;
    naming.twoCopies = rule.copySize > 0 && footprint.size() == 2 * rule.copySize;
    naming.wholeMemory = rule.words == d2xx::WriteWords::All;
    naming.checksumWord = checksumWord;
    naming.keepsWords = rule.kept.to > rule.kept.from;
    naming.words.clear();
    const std::size_t named = naming.twoCopies ? words / 2 : words;
    for (std::size_t word = 0; word < named; ++word) {
        const std::uint16_t before = d2xx::readLe16(footprint, 2 * word);
        const std::uint16_t after = d2xx::readLe16(target, 2 * word);
        if (before != after && !rule.kept.contains(word)) {
            naming.words.push_back(WordChange{word, before, after});
        }
    }
}

QString imagePairText(std::span<const std::uint8_t> image) {
    if (image.size() < 6) {
        return QString();
    }
    return pairText(d2xx::readLe16(image, 2), d2xx::readLe16(image, 4));
}

QString namingText(const ChipNaming& naming) {
    const QString serial = naming.serial.isEmpty()
                               ? QStringLiteral("ohne Seriennummer")
                               : QStringLiteral("Seriennummer ") + naming.serial;
    QString out = QStringLiteral("Chip: %1, „%2“").arg(serial, naming.description);
    if (!naming.port.isEmpty()) {
        out += QStringLiteral(", USB-Port ") + naming.port;
    }
    const QString family = naming.family ? familyName(*naming.family) : QStringLiteral("FTDI-Chip");
    out += QStringLiteral("\n%1, %2; VID/PID %3 → %4\n")
               .arg(family, naming.part, naming.pairNow, naming.pairAfter);
    QStringList words;
    for (const WordChange& change : naming.words) {
        words << wordText(change, naming.checksumWord);
    }
    out += (words.isEmpty() ? QStringLiteral("Kein Wort ändert sich")
                            : QStringLiteral("Wörter (Adresse: alt → neu): ") +
                                  words.join(QStringLiteral(", ")));
    if (naming.twoCopies) {
        out += QStringLiteral("; dieselben in der oberen Hälfte, wo das EEPROM das Abbild "
                              "zweimal hält");
    }
    out += QLatin1Char('\n');
    if (naming.wholeMemory) {
        out += QStringLiteral("Der %1 schreibt seinen Speicher als Ganzes: rarizoz sendet jedes "
                              "Wort%2, auch die, die sich nicht ändern.\n")
                   .arg(family,
                        naming.keepsWords ? QStringLiteral(" außer den Werksdaten") : QString());
    }
    return out;
}

std::variant<ChipNaming, FT_STATUS> changeNaming(const OpenChip& chip, const ChipName& name,
                                                 const Record& record,
                                                 std::optional<d2xx::ChipFamily> family,
                                                 WORD vendorId, WORD productId) {
    auto read = d2xx::readEeprom(chip.handle());
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const d2xx::EepromRead& eeprom = std::get<d2xx::EepromRead>(read);
    if (!eeprom.writable) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    ChipNaming naming;
    naming.serial = bufferText(record.serialNumber, sizeof record.serialNumber);
    naming.description = bufferText(record.description, sizeof record.description);
    naming.port = portOf(name);
    naming.family = family;
    naming.part = partText(eeprom.part);
    naming.pairNow = pairText(record.data.VendorId, record.data.ProductId);
    naming.pairAfter = pairText(vendorId, productId);
    const std::vector<std::uint8_t> target = d2xx::withVendorProductInEachCopy(
        eeprom.footprint, eeprom.image.size(), eeprom.layout.checksum, vendorId, productId);
    nameWords(naming, eeprom.footprint, target, eeprom.rule, eeprom.layout.checksum.word);
    return naming;
}

ImageNaming imageNaming(const OpenChip& chip, const ChipName& name,
                        std::optional<d2xx::ChipFamily> family,
                        std::span<const std::uint8_t> image) {
    auto read = d2xx::readRawEeprom(chip.handle());
    if (const FT_STATUS* status = std::get_if<FT_STATUS>(&read)) {
        return *status;
    }
    const std::vector<std::uint8_t>& raw = std::get<d2xx::RawEeprom>(read).raw;
    const std::optional<d2xx::EepromPlan> plan = d2xx::eepromPlan(family, raw);
    if (!plan || !plan->writable) {
        return FT_STATUS{FT_NOT_SUPPORTED};
    }
    const std::vector<std::uint8_t> current = prefixOf(raw, plan->layout.imageSize);
    if (const auto refusal =
            d2xx::refuseReplacement(image, d2xx::ChipImage{plan->layout, current, plan->kept})) {
        return *refusal;
    }
    ChipNaming naming;
    nameFromImage(naming, family, current);
    naming.port = portOf(name);
    naming.family = family;
    naming.part = partText(plan->part);
    naming.pairAfter = imagePairText(image);
    const std::vector<std::uint8_t> footprint = prefixOf(raw, plan->writeSize);
    nameWords(naming, footprint, d2xx::inEachCopy(image, footprint.size()), d2xx::writeRule(*plan),
              plan->layout.checksum.word);
    return naming;
}

ChipNaming rescueNaming(const d2xx::ChipOnBus& chip, const d2xx::RawEeprom& raw,
                        std::span<const std::uint8_t> image, const d2xx::RescueWrite& rescue) {
    ChipNaming naming;
    // The chip shows its family's factory strings and pair now; the image brings its own.
    naming.serial = toolkit::fromLatin1(chip.serialNumber);
    naming.description = toolkit::fromLatin1(chip.description);
    naming.port = QString::fromStdString(chip.portPath);
    naming.family = chip.family;
    naming.part = partText(raw.part, raw.state == d2xx::EepromImageState::Blank);
    naming.pairNow = pairText(chip.vendorId, chip.productId);
    naming.pairAfter = imagePairText(image);
    d2xx::WriteRule rule;
    if (const std::optional<d2xx::EepromPlan> plan = d2xx::eepromPlan(chip.family, raw.raw)) {
        rule = d2xx::writeRule(*plan);
    }
    rule.copySize = rescue.layout.imageSize;
    rule.kept = rescue.kept;
    const std::vector<std::uint8_t> footprint = prefixOf(raw.raw, rescue.footprintSize);
    nameWords(naming, footprint, d2xx::inEachCopy(image, footprint.size()), rule,
              rescue.layout.checksum.word);
    return naming;
}

void printNaming(const ChipNaming& naming) {
    printOut(namingText(naming));
}

} // namespace rarizoz::cli
