#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"

#include <cstring>

namespace rarizoz::d2xx::test {
namespace {

using emulator::Request;

constexpr std::uint16_t kFtdiVendor = 0x0403;
constexpr std::uint16_t kFtdiProduct = 0x6001;

const Bytes kUserArea = {'U', 'S', 'E', 'R', '-', 'M', 'A', 'R', 'K', 0x01, 0xFE};

std::string serialToOpen(ChipType type) {
    return type == ChipType::FT2232H ? "PG000001A" : "PG000001";
}

// Whether the only bytes that differ are those a VID/PID change may touch:
// 2-5 and the checksum word.
testing::AssertionResult onlyIdsAndChecksumDiffer(const Bytes& before, const Bytes& after) {
    if (before.size() != after.size()) {
        return testing::AssertionFailure() << "size " << before.size() << " -> " << after.size();
    }
    for (std::size_t at : differingBytes(before, after)) {
        if (!(at >= 2 && at <= 5) && at < before.size() - 2) {
            return testing::AssertionFailure() << "byte " << at << " changed";
        }
    }
    return testing::AssertionSuccess();
}

class D2xxProgramTest : public D2xxTest {
protected:
    // A chip whose EEPROM has a user area after the strings and non-zero
    // reserved bytes, opened, reset and read as the program does it.
    void prepare(ChipType type) {
        original_ = withReservedBytes(
            type,
            emulator::buildImage(type, ChipIdentity{0x1209, 0x0001, "Maker", "Widget", "PG000001"},
                                 kUserArea));
        chip_ = &plugImage(type, original_,
                           ChipIdentity{0x1209, 0x0001, "Maker", "Widget", "PG000001"});
        handle_ = openBySerial(serialToOpen(type));
        ASSERT_EQ(FT_ResetDevice(handle_), FT_STATUS{FT_OK});
        ASSERT_EQ(FT_EE_Read(handle_, record_.get()), FT_STATUS{FT_OK});
        chip_->resetCounters();
    }

    FT_STATUS programFtdiPair() {
        record_.data().VendorId = kFtdiVendor;
        record_.data().ProductId = kFtdiProduct;
        return FT_EE_Program(handle_, record_.get());
    }

    Bytes original_;
    Chip* chip_ = nullptr;
    FT_HANDLE handle_ = nullptr;
    PreparedRecord record_;
};

struct TypeParam {
    ChipType type;
};

void PrintTo(const TypeParam& p, std::ostream* os) {
    *os << emulator::chipTypeName(p.type);
}

class D2xxProgramEachType : public D2xxProgramTest,
                            public testing::WithParamInterface<TypeParam> {};

INSTANTIATE_TEST_SUITE_P(Types, D2xxProgramEachType,
                         testing::Values(TypeParam{ChipType::FT232R}, TypeParam{ChipType::FT232BM},
                                         TypeParam{ChipType::FT2232H}),
                         [](const auto& info) {
                             return std::string(emulator::chipTypeName(info.param.type));
                         });

TEST_P(D2xxProgramEachType, ChangesOnlyIdsAndChecksum) {
    prepare(GetParam().type);
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});

    const Bytes after = chip_->eeprom();
    ASSERT_EQ(after.size(), original_.size());
    EXPECT_TRUE(onlyIdsAndChecksumDiffer(original_, after));
    EXPECT_EQ(after[2], 0x03);
    EXPECT_EQ(after[3], 0x04);
    EXPECT_EQ(after[4], 0x01);
    EXPECT_EQ(after[5], 0x60);
    EXPECT_TRUE(emulator::chipChecksumValid(GetParam().type, after));
    EXPECT_EQ(fileBytes(chip_->imageFile()), after);

    // The chip now reads back as an FTDI default pair with everything else kept.
    PreparedRecord again;
    ASSERT_EQ(FT_EE_Read(handle_, again.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(again.data().VendorId, kFtdiVendor);
    EXPECT_EQ(again.data().ProductId, kFtdiProduct);
    EXPECT_EQ(again.serialNumber(), "PG000001");
    EXPECT_EQ(FT_Close(handle_), FT_STATUS{FT_OK});
}

// The fresh read, the write with its start (SIO reset, modem status, latency) and the
// verify, each over the FT232R's 64 words and no more.
TEST_F(D2xxProgramTest, AChangeOfAnFt232rTakesItsWordsThreeTimes) {
    prepare(ChipType::FT232R);
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::ReadEeprom), 64u + 64u);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 64u);
    EXPECT_EQ(chip_->transferCount(), 64u + 3u + 64u + 64u);
}

// On a Microwire part the change sends the VID, the PID and the checksum word between the
// fresh read and the verify. An FT232BM reads a 93C46's 64 words and words 64 and 127, which
// the wrap answers with words 0 and 63; after the three words, one read of word 127 shows
// the new checksum through the wrap, and the verify takes the 64 words the part holds.
TEST_F(D2xxProgramTest, AChangeOfAnFt232bmOnA93c46WritesThreeWordsAndReadsOneBack) {
    prepare(ChipType::FT232BM);
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::ReadEeprom), 66u + 1u + 64u);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 3u);
    EXPECT_EQ(chip_->transferCount(), 66u + 3u + 3u + 1u + 64u);
}

TEST_F(D2xxProgramTest, AChangeOfAnFt2232hOnA93c56WritesThreeWords) {
    prepare(ChipType::FT2232H);
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::ReadEeprom), 128u + 128u);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 3u);
    EXPECT_EQ(chip_->transferCount(), 128u + 3u + 3u + 128u);
}

TEST_P(D2xxProgramEachType, UnchangedRecordWritesNothing) {
    prepare(GetParam().type);
    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

// Write faults at the first, a middle and the last word: of the FT232R's 64, and of the
// three a change sends on a Microwire part.
struct FaultCase {
    ChipType type;
    unsigned word; // 1-based write transfer that fails
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << emulator::chipTypeName(c.type) << " word " << c.word;
}

class D2xxProgramWriteFault : public D2xxProgramTest,
                              public testing::WithParamInterface<FaultCase> {};

INSTANTIATE_TEST_SUITE_P(
    Words, D2xxProgramWriteFault,
    testing::Values(FaultCase{ChipType::FT232R, 1}, FaultCase{ChipType::FT232R, 32},
                    FaultCase{ChipType::FT232R, 64}, FaultCase{ChipType::FT232BM, 1},
                    FaultCase{ChipType::FT232BM, 2}, FaultCase{ChipType::FT232BM, 3},
                    FaultCase{ChipType::FT2232H, 1}, FaultCase{ChipType::FT2232H, 2},
                    FaultCase{ChipType::FT2232H, 3}),
    [](const auto& info) {
        return std::string(emulator::chipTypeName(info.param.type)) + "Word" +
               std::to_string(info.param.word);
    });

TEST_P(D2xxProgramWriteFault, FailsAndLeavesTheOriginal) {
    prepare(GetParam().type);
    chip_->failEepromWriteAt(GetParam().word);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_EEPROM_WRITE_FAILED});
    EXPECT_EQ(chip_->eeprom(), original_);
    EXPECT_EQ(fileBytes(chip_->imageFile()), original_);
    EXPECT_GE(chip_->transferCount(Request::WriteEeprom), GetParam().word);
}

// A 128-byte image read twice: from a 93C46 that ignores the address bit it
// lacks, or from a 93C56 that holds two copies. The two cannot be told apart
// by the read's 64 words and two probe words; the change must leave either
// one reading right. The upper copy's checksum word, read back after the
// lower copy's three words, tells them apart: a 93C46 answers the new value,
// a 93C56 the old one, reads its upper half and takes the three words there.
struct DoubledCase {
    const char* name;
    ChipType type;
    bool fileHoldsTwoCopies; // a 256-byte EEPROM with the image in both halves
    unsigned wordsWritten;
    unsigned wordsRead; // the fresh read, the word read back, an upper half, the verify
};

void PrintTo(const DoubledCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxProgramDoubledImage : public D2xxProgramTest,
                                public testing::WithParamInterface<DoubledCase> {
protected:
    // The chip with the 128-byte image as the case holds it, read as the program does.
    void prepareDoubled() {
        const ChipIdentity widget{0x1209, 0x0001, "Maker", "Widget", "PG000001"};
        half_ = withReservedBytes(ChipType::FT232BM,
                                  emulator::buildImage(ChipType::FT232BM, widget, kUserArea));
        if (GetParam().type == ChipType::FT2232H) {
            half_[0x00] = 0x08; // both channels UART with the VCP driver
            half_[0x01] = 0x08;
            half_[0x06] = 0x00; // release 0x0700
            half_[0x07] = 0x07;
            storeChecksum(half_, ChecksumRule{0x3F});
        }
        original_ = half_;
        if (GetParam().fileHoldsTwoCopies) {
            original_.insert(original_.end(), half_.begin(), half_.end());
        }
        chip_ = &plugImage(GetParam().type, original_, widget);
        handle_ = openBySerial(serialToOpen(GetParam().type));
        ASSERT_EQ(FT_EE_Read(handle_, record_.get()), FT_STATUS{FT_OK});
        ASSERT_EQ(record_.data().VendorId, 0x1209);
        chip_->resetCounters();
    }

    Bytes half_;
};

INSTANTIATE_TEST_SUITE_P(
    Eeproms, D2xxProgramDoubledImage,
    testing::Values(DoubledCase{"FT2232HWith93C56", ChipType::FT2232H, true, 6, 66 + 1 + 64 + 128},
                    DoubledCase{"FT232BMWith93C46", ChipType::FT232BM, false, 3, 66 + 1 + 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxProgramDoubledImage, ChangesBothCopies) {
    prepareDoubled();
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), GetParam().wordsWritten);
    EXPECT_EQ(chip_->transferCount(Request::ReadEeprom), GetParam().wordsRead);
    ASSERT_EQ(FT_Close(handle_), FT_STATUS{FT_OK});

    const std::string serial = serialToOpen(GetParam().type);
    FT_HANDLE again = openBySerial(serial);
    PreparedRecord fresh;
    ASSERT_EQ(FT_EE_Read(again, fresh.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(fresh.data().VendorId, kFtdiVendor);
    EXPECT_EQ(fresh.data().ProductId, kFtdiProduct);
    EXPECT_EQ(fresh.manufacturer(), record_.manufacturer());
    EXPECT_EQ(fresh.description(), record_.description());
    EXPECT_EQ(fresh.serialNumber(), record_.serialNumber());

    // The 93C46 holds one copy and answers it in both halves; the 93C56
    // must hold two equal ones.
    const Bytes after = chip_->eeprom();
    ASSERT_EQ(after.size(), original_.size());
    const Bytes lower(after.begin(), after.begin() + 128);
    EXPECT_TRUE(onlyIdsAndChecksumDiffer(half_, lower));
    EXPECT_TRUE(checksumValid(lower, ChecksumRule{0x3F}));
    if (GetParam().fileHoldsTwoCopies) {
        EXPECT_EQ(Bytes(after.begin() + 128, after.end()), lower) << "the halves differ";
    }
    EXPECT_EQ(fileBytes(chip_->imageFile()), after);
}

// The last word fails: on the 93C56 the upper copy's checksum, after both VID and PID
// words and the lower checksum went in. Both copies are put back.
TEST_P(D2xxProgramDoubledImage, AFailedLastWordPutsBothCopiesBack) {
    prepareDoubled();
    chip_->failEepromWriteAt(GetParam().wordsWritten);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_EEPROM_WRITE_FAILED});
    EXPECT_EQ(chip_->eeprom(), original_);
    EXPECT_EQ(fileBytes(chip_->imageFile()), original_);
}

using D2xxProgram = D2xxProgramTest;

TEST_F(D2xxProgram, LastWordFaultNeedsTheRestore) {
    // Up to the last word the new VID/PID are in; only putting the original
    // back leaves a chip that still matches its checksum.
    prepare(ChipType::FT232R);
    chip_->failEepromWriteAt(64);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_EEPROM_WRITE_FAILED});
    EXPECT_GT(chip_->transferCount(Request::WriteEeprom), 64u) << "a second pass restored it";
    EXPECT_TRUE(emulator::chipChecksumValid(ChipType::FT232R, chip_->eeprom()));
    EXPECT_EQ(chip_->eeprom(), original_);
}

// A write that breaks off where the original cannot be verified back either:
// the chip may be left half-written, which a clean failure must not claim.
struct RestoreFaultCase {
    const char* name;
    ChipType type;
    void (*arm)(Chip& chip);
    bool leftHalfWritten;
};

void PrintTo(const RestoreFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxProgramRestoreFault : public D2xxProgramTest,
                                public testing::WithParamInterface<RestoreFaultCase> {};

INSTANTIATE_TEST_SUITE_P(
    Faults, D2xxProgramRestoreFault,
    testing::Values(RestoreFaultCase{"FT232RStopsTakingWrites", ChipType::FT232R,
                                     [](Chip& chip) { chip.failEepromWritesFrom(10); }, true},
                    RestoreFaultCase{"FT2232HStopsTakingWrites", ChipType::FT2232H,
                                     [](Chip& chip) { chip.failEepromWritesFrom(2); }, true},
                    // The PID word fails after the VID word. 66 reads before the write
                    // (64 words and the two that show the wrap), 64 in the restore's
                    // comparison, the VID word put back, then the restore's read-back.
                    RestoreFaultCase{"FT232BMRestoreNotReadBack", ChipType::FT232BM,
                                     [](Chip& chip) {
                                         chip.failEepromWriteAt(2);
                                         chip.failEepromReadAt(66 + 64 + 1);
                                     },
                                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxProgramRestoreFault, TellsTheChipMayBeHalfWritten) {
    prepare(GetParam().type);
    GetParam().arm(*chip_);
    const FT_STATUS status = programFtdiPair();
    EXPECT_EQ(status, FT_STATUS{FT_FAILED_TO_WRITE_DEVICE});
    EXPECT_NE(status, FT_STATUS{FT_EEPROM_WRITE_FAILED});
    EXPECT_EQ(chip_->eeprom() != original_, GetParam().leftHalfWritten);
}

TEST_F(D2xxProgram, IgnoredWritesFailTheVerify) {
    prepare(ChipType::FT232BM);
    chip_->setWritesIgnored(true);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_EEPROM_WRITE_FAILED});
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxProgram, FailedReadBackIsAnErrorAndRestores) {
    prepare(ChipType::FT232R);
    // The fresh read takes the FT232R's 64 words; the read-back's first one fails.
    chip_->failEepromReadAt(65);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_IO_ERROR});
    EXPECT_EQ(chip_->eeprom(), original_);
}

// After another device was listed, the record carries that device's serial
// (the listing shares the buffer): it must not be written into this chip.
TEST_F(D2xxProgram, RecordWithAnotherDevicesStringsIsRefused) {
    prepare(ChipType::FT232R);
    plugChip(ChipType::FT232BM, identity(0x1209, 0x0002, "Other", "OTHER002"));
    ASSERT_EQ(deviceCount(), 2u);
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<void*>(1), record_.serialBuffer(),
                             FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_STATUS{FT_OK});
    ASSERT_EQ(record_.serialNumber(), "OTHER002");
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxProgram, RecordOfADifferentChipIsRefused) {
    prepare(ChipType::FT232R);
    Chip& other = plugChip(ChipType::FT232R, identity(0x1209, 0x0009, "Gadget", "OTHER009"));
    const Bytes otherBefore = other.eeprom();
    FT_HANDLE otherHandle = openBySerial("OTHER009");
    EXPECT_EQ(FT_EE_Program(otherHandle, record_.get()), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(other.eeprom(), otherBefore);
    EXPECT_EQ(other.transferCount(Request::WriteEeprom), 0u);
}

TEST_F(D2xxProgram, OtherFieldChangesAreNotMade) {
    prepare(ChipType::FT232R);
    record_.data().VendorId = kFtdiVendor;
    record_.data().MaxPower = 500;
    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_NOT_SUPPORTED});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxProgram, BadRecordIsRefused) {
    prepare(ChipType::FT232R);
    record_.data().VendorId = kFtdiVendor;
    record_.data().Version = 3;
    EXPECT_EQ(FT_EE_Program(handle_, record_.get()), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(FT_EE_Program(handle_, nullptr), FT_STATUS{FT_INVALID_PARAMETER});
    EXPECT_EQ(chip_->transferCount(), 0u);
}

TEST_F(D2xxProgram, FailedFreshReadWritesNothing) {
    // The program reads the chip again before writing; if that fails, the
    // earlier record alone is no ground for a write.
    prepare(ChipType::FT232R);
    chip_->failEepromReadAt(5);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_IO_ERROR});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxProgram, ChipVanishingMidWrite) {
    prepare(ChipType::FT232R);
    // 64 reads, reset, modem status, latency, then the words: vanish at the
    // tenth word.
    chip_->unplugAtTransfer(64 + 3 + 10);
    EXPECT_EQ(programFtdiPair(), FT_STATUS{FT_FAILED_TO_WRITE_DEVICE}) << "nothing restored";
    EXPECT_FALSE(chip_->present());
    EXPECT_GE(chip_->transferCount(Request::WriteEeprom), 9u) << "it went away mid-write";
    EXPECT_EQ(FT_EE_Read(handle_, record_.get()), FT_STATUS{FT_IO_ERROR});
    EXPECT_EQ(FT_Close(handle_), FT_STATUS{FT_OK});
    EXPECT_EQ(FT_Close(handle_), FT_STATUS{FT_INVALID_HANDLE});
}

} // namespace
} // namespace rarizoz::d2xx::test
