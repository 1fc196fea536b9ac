// What a writing command says of its chip before the write: which chip it is, what it becomes,
// and the words the write changes. So that the owner sees, before the question or in the first
// lines under --yes, that the chip at hand is the one meant, and what goes into it.
#pragma once

#include "cli/command_steps.hpp"
#include "device/ftd2xx.h"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_replacement.hpp"
#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/families/chip_family.hpp"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace rarizoz::cli {

struct WordChange {
    std::size_t word = 0;
    std::uint16_t before = 0;
    std::uint16_t after = 0;
};

struct ChipNaming {
    QString serial;      // empty: the chip gives none
    QString description; // as its image holds it
    QString port;        // the USB port it sits at; empty where it is not known
    std::optional<d2xx::ChipFamily> family;
    QString part;      // partText
    QString pairNow;   // "1209:0001"
    QString pairAfter; // "0403:6001"
    std::vector<WordChange> words;
    std::size_t checksumWord = 0;
    bool wholeMemory = false; // the part takes every word of a write, the unchanged too
    bool twoCopies = false;   // the footprint holds the image twice, and both take the words
    bool keepsWords = false;  // words no write sends (the FT-X's factory data)
};

// "internes EEPROM", "EEPROM mit 64 Wörtern", ...; a blank part tells nothing of its size.
QString partText(d2xx::EepromPart part, bool blank = false);

// The words of the footprint that a write making it `target` changes, by the rule: those of
// the first copy where the footprint holds two. Precondition: both the same size, even.
void nameWords(ChipNaming& naming, std::span<const std::uint8_t> footprint,
               std::span<const std::uint8_t> target, const d2xx::WriteRule& rule,
               std::size_t checksumWord);

// The VID/PID an image holds (bytes 2-5), as pairText; empty for an image too short.
QString imagePairText(std::span<const std::uint8_t> image);

// The lines, each ending in a line feed: the chip, its family, part and pairs, the words.
QString namingText(const ChipNaming& naming);

// A change of the open chip's VID/PID to that pair, from a fresh read of its EEPROM (the
// record is the chip's as FT_EE_Read gave it): FT_NOT_SUPPORTED where the library does not
// write the EEPROM, else the read's failure.
std::variant<ChipNaming, FT_STATUS> changeNaming(const OpenChip& chip, const ChipName& name,
                                                 const Record& record,
                                                 std::optional<d2xx::ChipFamily> family,
                                                 WORD vendorId, WORD productId);

// A whole image written over the open chip's, as --restore writes it: the chip is read whole,
// as the write reads it, and judged as the write judges it. The refusal the write would give,
// FT_NOT_SUPPORTED for an EEPROM the library does not write, a read's failure; an empty
// naming's words where the chip holds the image already.
using ImageNaming = std::variant<ChipNaming, d2xx::ImageRefusal, FT_STATUS>;
ImageNaming imageNaming(const OpenChip& chip, const ChipName& name,
                        std::optional<d2xx::ChipFamily> family,
                        std::span<const std::uint8_t> image);

// A rescue of the chip, whose EEPROM read `raw` (as planRescue fitted `image` to it).
ChipNaming rescueNaming(const d2xx::ChipOnBus& chip, const d2xx::RawEeprom& raw,
                        std::span<const std::uint8_t> image, const d2xx::RescueWrite& rescue);

// Prints namingText on standard output, ahead of the question or the write.
void printNaming(const ChipNaming& naming);

} // namespace rarizoz::cli
