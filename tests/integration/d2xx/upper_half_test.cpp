// The FT232BM, the FT2232C and the H families on each part, with each upper half a part may
// hold. They read the 64 words of a 93C46's image and the upper half's first and last word,
// which a 93C46 answers with words 0 and 63. Whatever that probe concludes, a change writes
// no word it has not read, leaves a part it does not write as it found it, and verifies
// every word the part holds of the image. An H chip on a larger part takes 128 words: a
// 64-word image there with an upper half of its own is no image the chip takes, and one
// with an erased upper half is a 128-word image whose checksum holds.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"
#include "platform/d2xx/little_endian.hpp"

#include "tests/integration/emulator/test_support.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

using emulator::Request;

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "UH000001"};
const Bytes kUserArea = {'U', 'P', 'P', 'E', 'R', 0x00, 0xA5};

// What the part holds above the 64 words of the image.
enum class Upper {
    None,           // a 93C46: its addresses wrap
    Erased,         // all 0xFF
    OwnData,        // data of its own from word 64 on
    TwoCopies,      // the image again in words 64-127
    ProbeWordsOnly, // the image again, but for one word between the probe words
    RestOfImage,    // an H image of 128 words, its lower half naming a 93C56 and holding up
                    // as a 64-word image as well, its upper half matching at the probe words
};

const char* upperName(Upper upper) {
    switch (upper) {
    case Upper::None:
        return "Wrapping";
    case Upper::Erased:
        return "ErasedUpperHalf";
    case Upper::OwnData:
        return "UpperHalfOfItsOwn";
    case Upper::TwoCopies:
        return "TwoCopies";
    case Upper::ProbeWordsOnly:
        return "ProbeWordsMatchOnly";
    case Upper::RestOfImage:
        return "ImageNamingA93C56";
    }
    return "?";
}

Bytes pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 5 + seed);
    }
    return bytes;
}

Bytes lowerImage(ChipType type) {
    const ChipModel model(type, EepromPart::C46);
    return withReservedBytes(model, emulator::buildImage(model, kWidget, kUserArea));
}

bool isH(ChipType type) {
    return type == ChipType::FT2232H || type == ChipType::FT4232H || type == ChipType::FT232H;
}

// An H chip on a larger part whose first 128 words hold the image: the change goes there.
bool holds128WordImage(const ChipModel& model, Upper upper) {
    return isH(model.type) && model.eeprom != EepromPart::C46 &&
           (upper == Upper::Erased || upper == Upper::RestOfImage);
}

// The lower image naming a 93C56 in its EEPROM-type byte, and sealed as 64 words again.
Bytes namingA93C56(ChipType type, Bytes lower) {
    lower[type == ChipType::FT232H ? 0x1E : 0x18] = 0x56;
    storeChecksum(lower, ChecksumRule{0x3F});
    return lower;
}

// The whole part: the image in its lower 64 words, then the upper half as the case holds
// it, and past word 127 of a 93C66 data that no write may touch.
Bytes partContents(const ChipModel& model, Upper upper) {
    const Bytes lower = upper == Upper::RestOfImage
                            ? namingA93C56(model.type, lowerImage(model.type))
                            : lowerImage(model.type);
    Bytes part = lower;
    switch (upper) {
    case Upper::None:
        return part;
    case Upper::Erased:
        part.resize(kLargeImageSize, 0xFF);
        break;
    case Upper::OwnData: {
        const Bytes own = pattern(kSmallImageSize, 3);
        part.insert(part.end(), own.begin(), own.end());
        break;
    }
    case Upper::TwoCopies:
        part.insert(part.end(), lower.begin(), lower.end());
        break;
    case Upper::ProbeWordsOnly:
        part.insert(part.end(), lower.begin(), lower.end());
        part[kSmallImageSize + 0x40] ^= 0x5A; // word 0x60
        break;
    case Upper::RestOfImage: {
        // The lower half again, where the 128 words' strings are read (the pointers'
        // top bit), but for word 0x7D, past them, chosen so that the 128 words' checksum
        // holds as well.
        part.insert(part.end(), lower.begin(), lower.end());
        std::uint16_t filler = 0;
        while (!checksumValid(part, ChecksumRule{0x7F})) {
            writeLe16(part, 2 * 0x7D, ++filler);
        }
        break;
    }
    }
    const Bytes beyond = pattern(emulator::chipImageSize(model) - part.size(), 11);
    part.insert(part.end(), beyond.begin(), beyond.end());
    return part;
}

// The part once the change to 0403:6001 went in: the image's VID, PID and checksum, in
// each copy the part holds.
Bytes changedContents(const ChipModel& model, Upper upper) {
    Bytes part = partContents(model, upper);
    if (holds128WordImage(model, upper)) {
        const Bytes image(part.begin(), part.begin() + kLargeImageSize);
        const Bytes changed = withVendorProduct(image, ChecksumRule{0x7F}, 0x0403, 0x6001);
        std::copy(changed.begin(), changed.end(), part.begin());
        return part;
    }
    const Bytes lower(part.begin(), part.begin() + kSmallImageSize);
    const Bytes changed = withVendorProduct(lower, ChecksumRule{0x3F}, 0x0403, 0x6001);
    std::copy(changed.begin(), changed.end(), part.begin());
    if (upper == Upper::TwoCopies) {
        std::copy(changed.begin(), changed.end(), part.begin() + kSmallImageSize);
    }
    return part;
}

std::string serialOf(ChipType type) {
    return emulator::chipChannels(type) > 1 ? kWidget.serial + "A" : kWidget.serial;
}

struct UpperCase {
    ChipModel model;
    Upper upper;
    FT_STATUS read;
    unsigned readTransfers; // of FT_EE_Read
    FT_STATUS change;
    unsigned wordsWritten; // by FT_EE_Program, a put-back's words included
    bool changed;          // the part holds the change afterwards, else what it held before
};

std::string caseName(const UpperCase& c) {
    return emulator::test::testName(c.model) + upperName(c.upper);
}

void PrintTo(const UpperCase& c, std::ostream* os) {
    *os << caseName(c);
}

constexpr auto C46 = EepromPart::C46;
constexpr auto C56 = EepromPart::C56;
constexpr auto C66 = EepromPart::C66;
constexpr auto BM = ChipType::FT232BM;
constexpr auto C2232 = ChipType::FT2232C;
constexpr auto H2 = ChipType::FT2232H;
constexpr auto H4 = ChipType::FT4232H;
constexpr auto H1 = ChipType::FT232H;
constexpr FT_STATUS kOk = FT_OK;
constexpr FT_STATUS kRefused = FT_NOT_SUPPORTED;
constexpr FT_STATUS kNoImage = FT_EEPROM_READ_FAILED;

// A 93C46 and a part holding the image twice read 66 words; every other larger part 128,
// as a read of the whole first 128 words did. A part whose probe words match its lower
// half although another word differs takes the lower half's three words and gets them
// back, once the upper half read after them showed it. An H chip's larger part takes the
// 128 words: an upper half of its own fails their checksum, an erased one holds it (the
// checksum runs on from the lower half's, which left it at zero), and an image whose lower
// half names a 93C56 is read there whatever its probe words answered.
const UpperCase kCases[] = {
    {ChipModel(BM, C46), Upper::None, kOk, 66, kOk, 3, true},
    {ChipModel(C2232, C46), Upper::None, kOk, 66, kOk, 3, true},
    {ChipModel(BM, C56), Upper::Erased, kOk, 128, kRefused, 0, false},
    {ChipModel(C2232, C66), Upper::Erased, kOk, 128, kRefused, 0, false},
    {ChipModel(BM, C66), Upper::OwnData, kOk, 128, kRefused, 0, false},
    {ChipModel(C2232, C56), Upper::OwnData, kOk, 128, kRefused, 0, false},
    {ChipModel(BM, C56), Upper::TwoCopies, kOk, 66, kOk, 6, true},
    {ChipModel(C2232, C66), Upper::TwoCopies, kOk, 66, kOk, 6, true},
    {ChipModel(BM, C66), Upper::ProbeWordsOnly, kOk, 66, kRefused, 6, false},
    {ChipModel(C2232, C56), Upper::ProbeWordsOnly, kOk, 66, kRefused, 6, false},
    {ChipModel(H2, C46), Upper::None, kOk, 66, kOk, 3, true},
    {ChipModel(H4, C46), Upper::None, kOk, 66, kOk, 3, true},
    {ChipModel(H1, C46), Upper::None, kOk, 66, kOk, 3, true},
    {ChipModel(H2, C56), Upper::Erased, kOk, 128, kOk, 3, true},
    {ChipModel(H1, C66), Upper::Erased, kOk, 128, kOk, 3, true},
    {ChipModel(H4, C56), Upper::OwnData, kNoImage, 128, kNoImage, 0, false},
    {ChipModel(H2, C66), Upper::OwnData, kNoImage, 128, kNoImage, 0, false},
    {ChipModel(H2, C56), Upper::TwoCopies, kOk, 66, kOk, 6, true},
    {ChipModel(H1, C66), Upper::TwoCopies, kOk, 66, kOk, 6, true},
    {ChipModel(H4, C56), Upper::ProbeWordsOnly, kOk, 66, kRefused, 6, false},
    {ChipModel(H1, C56), Upper::ProbeWordsOnly, kOk, 66, kRefused, 6, false},
    {ChipModel(H2, C56), Upper::RestOfImage, kOk, 128, kOk, 3, true},
    {ChipModel(H4, C66), Upper::RestOfImage, kOk, 128, kOk, 3, true},
    {ChipModel(H1, C56), Upper::RestOfImage, kOk, 128, kOk, 3, true},
};

class D2xxUpperHalf : public D2xxTest, public testing::WithParamInterface<UpperCase> {};

INSTANTIATE_TEST_SUITE_P(Parts, D2xxUpperHalf, testing::ValuesIn(kCases),
                         [](const auto& info) { return caseName(info.param); });

TEST_P(D2xxUpperHalf, IsReadAsFarAsItTellsAndWrittenOnlyWhereItWasRead) {
    const UpperCase& c = GetParam();
    const Bytes original = partContents(c.model, c.upper);
    Chip& chip = plugImage(c.model, original, kWidget);
    FT_HANDLE handle = openBySerial(serialOf(c.model.type));
    chip.resetCounters();
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), c.read);
    EXPECT_EQ(chip.transferCount(Request::ReadEeprom), c.readTransfers);
    if (c.read == FT_OK) {
        EXPECT_EQ(record.data().VendorId, kWidget.vendorId);
        // An erased upper half holds none of the 128 words' strings.
        const bool noStrings = holds128WordImage(c.model, c.upper) && c.upper == Upper::Erased;
        EXPECT_EQ(record.serialNumber(), noStrings ? "" : kWidget.serial);
    }

    record.data().VendorId = 0x0403;
    record.data().ProductId = 0x6001;
    chip.resetCounters();
    // How the write ended, as the after-write hook hears it: words that went in and came back
    // out are told apart from none at all.
    std::optional<WriteEnd> end;
    setAfterEepromWrite([&end](const FinishedWrite& write) { end = write.end; });
    EXPECT_EQ(FT_EE_Program(handle, record.get()), c.change);
    setAfterEepromWrite({});
    EXPECT_EQ(chip.transferCount(Request::WriteEeprom), c.wordsWritten);
    if (c.wordsWritten == 0) {
        EXPECT_FALSE(end.has_value()) << "refused before the hook";
    } else {
        EXPECT_EQ(end, c.changed ? WriteEnd::Written : WriteEnd::PutBack);
    }
    EXPECT_EQ(chip.eeprom(), c.changed ? changedContents(c.model, c.upper) : original);
    EXPECT_EQ(fileBytes(chip.imageFile()), chip.eeprom());

    PreparedRecord again;
    ASSERT_EQ(FT_EE_Read(handle, again.get()), c.read);
    if (c.read == FT_OK) {
        EXPECT_EQ(again.data().VendorId, c.changed ? 0x0403 : kWidget.vendorId);
        EXPECT_EQ(again.data().ProductId, c.changed ? 0x6001 : kWidget.productId);
    }
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

enum class Fault { Stall, Unplug };

struct SweepCase {
    ChipModel model;
    Upper upper;
    Fault fault;
};

std::string sweepName(const SweepCase& c) {
    return emulator::test::testName(c.model) + upperName(c.upper) +
           (c.fault == Fault::Stall ? "Stalled" : "Unplugged");
}

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << sweepName(c);
}

class D2xxUpperHalfFaults : public D2xxTest, public testing::WithParamInterface<SweepCase> {
protected:
    const ChipModel model_ = GetParam().model;

    struct Run {
        FT_STATUS status = FT_OK;
        unsigned transfers = 0;
        Bytes after;
    };

    // A fresh chip, read; then the change with control transfer k of FT_EE_Program faulty
    // (0: none).
    Run change(const Bytes& original, unsigned k) {
        Chip& chip = bus().plugWithIdentity(
            model_, writeImage("case" + std::to_string(k), original), kWidget);
        FT_HANDLE handle = openBySerial(serialOf(model_.type));
        PreparedRecord record;
        EXPECT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
        record.data().VendorId = 0x0403;
        record.data().ProductId = 0x6001;
        chip.resetCounters();
        if (GetParam().fault == Fault::Stall) {
            chip.failTransferAt(k);
        } else {
            chip.unplugAtTransfer(k);
        }
        Run run;
        run.status = FT_EE_Program(handle, record.get());
        chip.failTransferAt(0);
        chip.unplugAtTransfer(0);
        run.transfers = chip.transferCount();
        run.after = chip.eeprom();
        FT_Close(handle);
        if (chip.present()) {
            bus().unplug(chip);
        }
        return run;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Cases, D2xxUpperHalfFaults,
    testing::Values(SweepCase{ChipModel(BM, C56), Upper::TwoCopies, Fault::Stall},
                    SweepCase{ChipModel(BM, C56), Upper::TwoCopies, Fault::Unplug},
                    SweepCase{ChipModel(BM, C56), Upper::ProbeWordsOnly, Fault::Stall},
                    SweepCase{ChipModel(BM, C56), Upper::ProbeWordsOnly, Fault::Unplug},
                    SweepCase{ChipModel(H2, C56), Upper::TwoCopies, Fault::Stall},
                    SweepCase{ChipModel(H2, C56), Upper::TwoCopies, Fault::Unplug},
                    SweepCase{ChipModel(H2, C56), Upper::ProbeWordsOnly, Fault::Stall},
                    SweepCase{ChipModel(H2, C56), Upper::ProbeWordsOnly, Fault::Unplug}),
    [](const auto& info) { return sweepName(info.param); });

// Each control transfer of the change in turn: a stalled one always ends with the part as
// it was or, reported done, with the change; a part left between the two is told as one
// that may be half-written, and only where it left the bus.
TEST_P(D2xxUpperHalfFaults, NeverEndInAFalseSuccessOrAPartLeftUnsaid) {
    const Upper upper = GetParam().upper;
    const Bytes original = partContents(model_, upper);
    const Bytes intended = changedContents(model_, upper);
    const Run clean = change(original, 0);
    ASSERT_EQ(clean.status, upper == Upper::TwoCopies ? FT_OK : FT_NOT_SUPPORTED);
    ASSERT_GT(clean.transfers, 66u);
    for (unsigned k = 1; k <= clean.transfers; ++k) {
        const Run run = change(original, k);
        std::ostringstream name;
        name << "fault at transfer " << k << " of " << clean.transfers << ", status " << run.status;
        if (run.status == FT_OK) {
            EXPECT_EQ(upper, Upper::TwoCopies) << name.str();
            EXPECT_EQ(run.after, intended) << name.str();
        } else if (run.status == FT_STATUS{FT_FAILED_TO_WRITE_DEVICE}) {
            EXPECT_EQ(GetParam().fault, Fault::Unplug) << name.str() << ": left on the bus";
        } else {
            EXPECT_EQ(run.after, original) << name.str();
        }
    }
}

} // namespace
} // namespace rarizoz::d2xx::test
