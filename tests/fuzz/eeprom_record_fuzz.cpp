// Feeds arbitrary images through what a read and a change do with them: the
// record filled from a decoded image, the record compared with the chip, the
// VID/PID patch and the words a write sends. Any broken promise of those parts
// aborts the run.
//
// Input: bcdDevice (2 bytes, big-endian), a flags byte, the VID and PID to
// patch in (little-endian), one byte that picks a field to spoil, then the
// raw read (cut or padded to 256 bytes).
#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_decode.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/eeprom_record.hpp"
#include "platform/d2xx/eeprom_write_plan.hpp"
#include "platform/families/chip_family.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

using namespace rarizoz::d2xx;

namespace {

constexpr std::size_t kHeaderSize = 8;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The caller's record with heap buffers of exactly the documented sizes, so
// that the sanitizer sees a byte written past any of them.
struct CallerRecord {
    std::unique_ptr<char[]> manufacturer{new char[FT_MANUFACTURER_BUF_SIZE]()};
    std::unique_ptr<char[]> manufacturerId{new char[FT_MANUFACTURER_ID_BUF_SIZE]()};
    std::unique_ptr<char[]> description{new char[FT_DESCRIPTION_BUF_SIZE]()};
    std::unique_ptr<char[]> serialNumber{new char[FT_SERIAL_NUMBER_BUF_SIZE]()};
    FT_PROGRAM_DATA data{};

    CallerRecord() {
        data.Signature1 = 0x00000000;
        data.Signature2 = 0xFFFFFFFF;
        data.Version = 2;
        data.Manufacturer = manufacturer.get();
        data.ManufacturerId = manufacturerId.get();
        data.Description = description.get();
        data.SerialNumber = serialNumber.get();
    }
};

// Little-endian word without the library's header, so the check does not
// lean on the code it checks.
std::uint16_t readLe16Bytes(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool terminatedWithin(const char* buffer, std::size_t size) {
    return ::strnlen(buffer, size) < size;
}

// Every field a decode sets, one by one: the record's padding holds nothing to compare.
auto decodedFields(const FT_PROGRAM_DATA& d) {
    return std::tie(d.VendorId, d.ProductId, d.MaxPower, d.PnP, d.SelfPowered, d.RemoteWakeup,
                    d.Rev4, d.IsoIn, d.IsoOut, d.PullDownEnable, d.SerNumEnable, d.USBVersionEnable,
                    d.USBVersion, d.Rev5, d.IsoInA, d.IsoInB, d.IsoOutA, d.IsoOutB,
                    d.PullDownEnable5, d.SerNumEnable5, d.USBVersionEnable5, d.USBVersion5,
                    d.AIsHighCurrent, d.BIsHighCurrent, d.IFAIsFifo, d.IFAIsFifoTar, d.IFAIsFastSer,
                    d.AIsVCP, d.IFBIsFifo, d.IFBIsFifoTar, d.IFBIsFastSer, d.BIsVCP, d.UseExtOsc,
                    d.HighDriveIOs, d.EndpointSize, d.PullDownEnableR, d.SerNumEnableR, d.InvertTXD,
                    d.InvertRXD, d.InvertRTS, d.InvertCTS, d.InvertDTR, d.InvertDSR, d.InvertDCD,
                    d.InvertRI, d.Cbus0, d.Cbus1, d.Cbus2, d.Cbus3, d.Cbus4, d.RIsD2XX);
}

bool sameStrings(const EepromContents& a, const EepromContents& b) {
    return a.manufacturer == b.manufacturer && a.manufacturerId == b.manufacturerId &&
           a.description == b.description && a.serialNumber == b.serialNumber;
}

// Whether a string descriptor's bytes, as far as its pointer and length byte
// reach, cover bytes 2-5 or the checksum word.
bool stringsOverlapPatch(std::span<const std::uint8_t> image, const ChecksumRule& rule) {
    for (const std::size_t pointer : {0x0E, 0x10, 0x12}) {
        const std::size_t from = image[pointer] % image.size();
        const std::size_t to =
            std::min(from + std::max<std::size_t>(image[pointer + 1], 2), image.size());
        if ((from < 6 && to > 2) || (from < 2 * rule.word + 2 && to > 2 * rule.word)) {
            return true;
        }
    }
    return false;
}

bool inChecksumWord(std::size_t at, const ChecksumRule& rule) {
    return at / 2 == rule.word;
}

// Bytes 2-5 and the checksum word may differ, nothing else.
bool onlyIdsAndChecksumDiffer(std::span<const std::uint8_t> before,
                              std::span<const std::uint8_t> after, const ChecksumRule& rule) {
    if (before.size() != after.size()) {
        return false;
    }
    for (std::size_t at = 0; at < before.size(); ++at) {
        const bool mayChange = (at >= 2 && at <= 5) || inChecksumWord(at, rule);
        if (!mayChange && before[at] != after[at]) {
            return false;
        }
    }
    return true;
}

void checkPatch(std::optional<ChipFamily> family, std::span<const std::uint8_t> image,
                const ChecksumRule& rule, const EepromContents& contents, WORD vendorId,
                WORD productId) {
    const std::vector<std::uint8_t> patched = withVendorProduct(image, rule, vendorId, productId);
    require(onlyIdsAndChecksumDiffer(image, patched, rule), "the patch touched another byte");
    require(checksumValid(patched, rule), "the patched image has no valid checksum");
    require(readLe16Bytes(patched, 2) == vendorId && readLe16Bytes(patched, 4) == productId,
            "the patched image does not carry the new IDs");
    if (isBlank(patched)) {
        return; // all 0xFF with a valid checksum: reads as erased, by design
    }
    const DecodeResult again = decodeEeprom(family, patched);
    require(std::holds_alternative<EepromContents>(again), "the patched image does not decode");
    EepromContents expected = contents;
    expected.fields.VendorId = vendorId;
    expected.fields.ProductId = productId;
    const EepromContents& found = std::get<EepromContents>(again);
    require(decodedFields(found.fields) == decodedFields(expected.fields),
            "the patched image decodes to other fields than new IDs");
    // A string whose descriptor lies over the IDs or the checksum changes with
    // them; any other must read as before.
    require(stringsOverlapPatch(image, rule) || sameStrings(found, expected),
            "the patched image decodes to other strings");
}

// The words a write sends, put over what the chip holds, give the target in every word it
// does not keep; where the part takes single words, only words that change are sent, and a
// second step follows only a probe of its first word.
void checkWritePlan(std::span<const std::uint8_t> current, std::span<const std::uint8_t> target,
                    const WriteRule& rule) {
    const WritePlan plan = planWrite(current, target, rule);
    std::vector<std::uint8_t> chip(current.begin(), current.end());
    for (const auto* step : {&plan.first, &plan.second}) {
        for (const WordWrite& w : *step) {
            require(2 * w.word + 1 < chip.size(), "a word beyond the footprint is sent");
            require(rule.words == WriteWords::All || readLe16Bytes(current, 2 * w.word) != w.value,
                    "a word that does not change is sent");
            chip[2 * w.word] = static_cast<std::uint8_t>(w.value & 0xFF);
            chip[2 * w.word + 1] = static_cast<std::uint8_t>(w.value >> 8);
        }
    }
    for (std::size_t word = 0; 2 * word + 1 < chip.size(); ++word) {
        const std::span<const std::uint8_t> expected = rule.kept.contains(word) ? current : target;
        require(readLe16Bytes(chip, 2 * word) == readLe16Bytes(expected, 2 * word),
                "the words sent do not make the target");
    }
    require(plan.second.empty() == !plan.probe && (!plan.probe || *plan.probe == plan.second[0]),
            "the second step is not led by its probe");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize) {
        return 0;
    }
    const auto bcd = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    const std::uint8_t flags = data[2];
    const auto vendorId = static_cast<WORD>(data[3] | (data[4] << 8));
    const auto productId = static_cast<WORD>(data[5] | (data[6] << 8));
    const std::uint8_t spoil = data[7];
    const std::optional<ChipFamily> family = familyFromBcd(bcd, flags & 0x02);

    std::uint8_t raw[kRawReadSize] = {};
    std::copy_n(data + kHeaderSize, std::min(size - kHeaderSize, sizeof raw), raw);
    const std::optional<EepromPlan> plan = eepromPlan(family, raw);
    if (!plan) {
        return 0;
    }
    // The second reading of a part, where the family has one, for some inputs.
    const EepromLayout layout =
        (flags & 0x04) != 0 && plan->otherLayout ? *plan->otherLayout : plan->layout;
    const std::size_t imageSize = layout.imageSize;
    const std::span<std::uint8_t> image(raw, imageSize);
    // Random bytes almost never carry a valid checksum; fix it up for half of
    // the inputs so that the record is reached.
    if ((flags & 0x01) != 0) {
        storeChecksum(image, layout.checksum);
    }
    const DecodeResult decoded = decodeEeprom(family, image);
    if (!std::holds_alternative<EepromContents>(decoded)) {
        return 0;
    }
    const EepromContents& contents = std::get<EepromContents>(decoded);

    CallerRecord record;
    fillRecord(contents, record.data);
    require(terminatedWithin(record.manufacturer.get(), FT_MANUFACTURER_BUF_SIZE) &&
                terminatedWithin(record.manufacturerId.get(), FT_MANUFACTURER_ID_BUF_SIZE) &&
                terminatedWithin(record.description.get(), FT_DESCRIPTION_BUF_SIZE) &&
                terminatedWithin(record.serialNumber.get(), FT_SERIAL_NUMBER_BUF_SIZE),
            "a filled string is not terminated within its buffer");
    require(recordUsable(&record.data), "filling spoilt the signatures or pointers");
    require(compareRecord(record.data, contents) == RecordChange::None,
            "a freshly filled record differs from the chip");

    // What a change asks for: new IDs and nothing else.
    record.data.VendorId = vendorId;
    record.data.ProductId = productId;
    const bool same =
        vendorId == contents.fields.VendorId && productId == contents.fields.ProductId;
    require(compareRecord(record.data, contents) ==
                (same ? RecordChange::None : RecordChange::VendorProduct),
            "new IDs are not seen as just new IDs");
    checkPatch(family, image, layout.checksum, contents, vendorId, productId);
    const std::span<const std::uint8_t> footprint(raw, std::min(plan->writeSize, sizeof raw));
    if (footprint.size() % imageSize == 0) {
        checkWritePlan(
            footprint,
            withVendorProductInEachCopy(footprint, imageSize, layout.checksum, vendorId, productId),
            writeRule(*plan));
    }
    if (imageSize == kSmallImageSize) {
        // A 128-byte image read twice is written in both copies.
        const std::vector<std::uint8_t> both =
            withVendorProductInEachCopy(std::span<const std::uint8_t>(raw, kRawReadSize),
                                        kSmallImageSize, layout.checksum, vendorId, productId);
        const std::vector<std::uint8_t> lower =
            withVendorProduct(std::span<const std::uint8_t>(raw, kSmallImageSize), layout.checksum,
                              vendorId, productId);
        const std::vector<std::uint8_t> upper =
            withVendorProduct(std::span<const std::uint8_t>(raw + kSmallImageSize, kSmallImageSize),
                              layout.checksum, vendorId, productId);
        require(both.size() == kRawReadSize &&
                    std::equal(lower.begin(), lower.end(), both.begin()) &&
                    std::equal(upper.begin(), upper.end(), both.begin() + kSmallImageSize),
                "the copies were not patched one by one");
    }

    // A record that is not this chip's must be told apart: a string buffer
    // without its NUL, or a field no change touches.
    if ((spoil & 0x80) != 0) {
        char* buffers[] = {record.manufacturer.get(), record.manufacturerId.get(),
                           record.description.get(), record.serialNumber.get()};
        const std::size_t sizes[] = {FT_MANUFACTURER_BUF_SIZE, FT_MANUFACTURER_ID_BUF_SIZE,
                                     FT_DESCRIPTION_BUF_SIZE, FT_SERIAL_NUMBER_BUF_SIZE};
        const std::size_t which = spoil & 0x03;
        std::memset(buffers[which], 'x', sizes[which]);
        require(compareRecord(record.data, contents) == RecordChange::Strings,
                "a string buffer without NUL passed as the chip's");
    } else if ((spoil & 0x40) != 0) {
        record.data.MaxPower = static_cast<WORD>(record.data.MaxPower ^ 0x0101);
        require(compareRecord(record.data, contents) == RecordChange::OtherFields,
                "a changed field that is never written passed");
    }
    return 0;
}
