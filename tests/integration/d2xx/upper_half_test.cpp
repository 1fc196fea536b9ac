// The FT232BM and the FT2232C on each part, with each upper half a part may hold. They read
// the 64 words of their configuration and the upper half's first and last word, which a
// 93C46 answers with words 0 and 63. Whatever that probe concludes, a change writes no word
// it has not read, leaves a larger part it does not write as it found it, and verifies every
// word the part holds of the image.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_patch.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include "tests/integration/emulator/test_support.hpp"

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

// The whole part: the image in its lower 64 words, then the upper half as the case holds
// it, and past word 127 of a 93C66 data that no write may touch.
Bytes partContents(const ChipModel& model, Upper upper) {
    const Bytes lower = lowerImage(model.type);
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
    }
    const Bytes beyond = pattern(emulator::chipImageSize(model) - part.size(), 11);
    part.insert(part.end(), beyond.begin(), beyond.end());
    return part;
}

// The part once the change to 0403:6001 went in: the image's VID, PID and checksum, in
// each copy the part holds.
Bytes changedContents(const ChipModel& model, Upper upper) {
    Bytes part = partContents(model, upper);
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

// A 93C46 and a part holding the image twice read 66 words; every other larger part 128,
// as a read of the whole first 128 words did. A part whose probe words match its lower
// half although another word differs takes the lower half's three words and gets them
// back, once the upper half read after them showed it.
const UpperCase kCases[] = {
    {ChipModel(BM, C46), Upper::None, 66, FT_OK, 3, true},
    {ChipModel(C2232, C46), Upper::None, 66, FT_OK, 3, true},
    {ChipModel(BM, C56), Upper::Erased, 128, FT_NOT_SUPPORTED, 0, false},
    {ChipModel(C2232, C66), Upper::Erased, 128, FT_NOT_SUPPORTED, 0, false},
    {ChipModel(BM, C66), Upper::OwnData, 128, FT_NOT_SUPPORTED, 0, false},
    {ChipModel(C2232, C56), Upper::OwnData, 128, FT_NOT_SUPPORTED, 0, false},
    {ChipModel(BM, C56), Upper::TwoCopies, 66, FT_OK, 6, true},
    {ChipModel(C2232, C66), Upper::TwoCopies, 66, FT_OK, 6, true},
    {ChipModel(BM, C66), Upper::ProbeWordsOnly, 66, FT_NOT_SUPPORTED, 6, false},
    {ChipModel(C2232, C56), Upper::ProbeWordsOnly, 66, FT_NOT_SUPPORTED, 6, false},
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
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(record.data().VendorId, kWidget.vendorId);
    EXPECT_EQ(record.serialNumber(), kWidget.serial);
    EXPECT_EQ(chip.transferCount(Request::ReadEeprom), c.readTransfers);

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
    ASSERT_EQ(FT_EE_Read(handle, again.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(again.data().VendorId, c.changed ? 0x0403 : kWidget.vendorId);
    EXPECT_EQ(again.data().ProductId, c.changed ? 0x6001 : kWidget.productId);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

enum class Fault { Stall, Unplug };

struct SweepCase {
    Upper upper;
    Fault fault;
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << upperName(c.upper) << (c.fault == Fault::Stall ? " stalled" : " unplugged");
}

class D2xxUpperHalfFaults : public D2xxTest, public testing::WithParamInterface<SweepCase> {
protected:
    const ChipModel model_{BM, C56};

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

INSTANTIATE_TEST_SUITE_P(Cases, D2xxUpperHalfFaults,
                         testing::Values(SweepCase{Upper::TwoCopies, Fault::Stall},
                                         SweepCase{Upper::TwoCopies, Fault::Unplug},
                                         SweepCase{Upper::ProbeWordsOnly, Fault::Stall},
                                         SweepCase{Upper::ProbeWordsOnly, Fault::Unplug}),
                         [](const auto& info) {
                             return std::string(upperName(info.param.upper)) +
                                    (info.param.fault == Fault::Stall ? "Stalled" : "Unplugged");
                         });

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
