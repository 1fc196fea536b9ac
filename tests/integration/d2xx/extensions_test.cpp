// The library's own extensions against emulated chips: the hook that sees
// each image a write replaces, the write of a whole image, and the family of
// an open chip.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/eeprom_family.hpp"
#include "platform/d2xx/ftd2xx_extensions.hpp"

#include <algorithm>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

using emulator::Request;

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "PG000001"};
const Bytes kUserArea = {'U', 'S', 'E', 'R', '-', 'M', 'A', 'R', 'K', 0x01, 0xFE};

std::string serialToOpen(ChipType type, char channel = 'A') {
    return emulator::chipChannels(type) > 1 ? std::string("PG000001") + channel : "PG000001";
}

ChipFamily familyOf(ChipType type) {
    switch (type) {
    case ChipType::FT232R:
        return ChipFamily::FT232R;
    case ChipType::FT232BM:
        return ChipFamily::BM;
    case ChipType::FT2232C:
        return ChipFamily::FT2232C;
    case ChipType::FT2232H:
        return ChipFamily::FT2232H;
    case ChipType::FT4232H:
        return ChipFamily::FT4232H;
    case ChipType::FT232H:
        return ChipFamily::FT232H;
    case ChipType::FT230X:
    case ChipType::FT240X:
        return ChipFamily::FTX;
    }
    return ChipFamily::FT232R;
}

// What the hook saw at each call, and what the chip held then.
struct Seen {
    std::string serial;
    std::string chipType;
    Bytes image;
    Bytes chipAtCall;
};

class D2xxExtensionsTest : public D2xxTest {
protected:
    void TearDown() override {
        setBeforeEepromWrite({});
        D2xxTest::TearDown();
    }

    void prepare(ChipType type, char channel = 'A') {
        type_ = type;
        original_ = emulator::buildImage(type, kWidget, kUserArea);
        chip_ = &plugImage(type, original_, kWidget);
        handle_ = openBySerial(serialToOpen(type, channel));
        chip_->resetCounters();
    }

    // The hook records each call and answers `goOn`.
    void watchWrites(bool goOn = true) {
        setBeforeEepromWrite([this, goOn](const ImageToReplace& replaced) {
            seen_.push_back(Seen{std::string(replaced.serial), std::string(replaced.chipType),
                                 Bytes(replaced.image.begin(), replaced.image.end()),
                                 chip_->eeprom()});
            return goOn;
        });
    }

    FT_STATUS programFtdiPair() {
        PreparedRecord record;
        EXPECT_EQ(FT_EE_Read(handle_, record.get()), FT_STATUS{FT_OK});
        record.data().VendorId = 0x0403;
        record.data().ProductId = 0x6001;
        return FT_EE_Program(handle_, record.get());
    }

    // The chip's image with another byte in its user area: still this chip's.
    Bytes edited() const {
        const std::size_t size = imageSize();
        Bytes image(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(size));
        const auto user =
            std::search(image.begin(), image.end(), kUserArea.begin(), kUserArea.end());
        EXPECT_NE(user, image.end());
        *user ^= 0x5A;
        storeChecksum(image, eepromLayout(familyOf(type_), size)->checksum);
        return image;
    }

    // What the library reads as the chip's image: all of a 93C46 or 93C56,
    // the first 128 words of an FT-X's memory.
    std::size_t imageSize() const { return std::min<std::size_t>(original_.size(), 256); }
    Bytes originalImage() const {
        return Bytes(original_.begin(),
                     original_.begin() + static_cast<std::ptrdiff_t>(imageSize()));
    }

    ChipType type_ = ChipType::FT232R;
    Bytes original_;
    Chip* chip_ = nullptr;
    FT_HANDLE handle_ = nullptr;
    std::vector<Seen> seen_;
};

struct TypeCase {
    ChipType type;
    const char* chipType; // as the hook names it
    // What a whole image that differs in two words sends: those two words on a Microwire
    // part; every word on an FT232R, and every word but the 16 factory ones on an FT-X.
    unsigned wordsWritten;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << emulator::chipTypeName(c.type);
}

class D2xxExtensionsEachType : public D2xxExtensionsTest,
                               public testing::WithParamInterface<TypeCase> {};

INSTANTIATE_TEST_SUITE_P(Types, D2xxExtensionsEachType,
                         testing::Values(TypeCase{ChipType::FT232R, "FT232R", 64},
                                         TypeCase{ChipType::FT232BM, "FT232BM", 2},
                                         TypeCase{ChipType::FT2232H, "FT2232H", 2},
                                         TypeCase{ChipType::FT4232H, "FT4232H", 2},
                                         TypeCase{ChipType::FT230X, "FT-X", 112},
                                         TypeCase{ChipType::FT240X, "FT-X", 112}),
                         [](const auto& info) {
                             return std::string(emulator::chipTypeName(info.param.type));
                         });

TEST_P(D2xxExtensionsEachType, TheHookSeesTheImageAsReadBeforeTheChange) {
    prepare(GetParam().type);
    watchWrites();
    ASSERT_EQ(programFtdiPair(), FT_STATUS{FT_OK});
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].serial, serialToOpen(GetParam().type));
    EXPECT_EQ(seen_[0].chipType, GetParam().chipType);
    EXPECT_EQ(seen_[0].image, originalImage()) << "every word, as read";
    EXPECT_EQ(seen_[0].chipAtCall, original_) << "called before anything was written";
    EXPECT_NE(chip_->eeprom(), original_);
}

TEST_P(D2xxExtensionsEachType, AWholeImageIsWrittenAndVerified) {
    prepare(GetParam().type);
    watchWrites();
    const Bytes image = edited();
    const ImageWriteResult result = writeEepromImage(handle_, image);
    ASSERT_TRUE(std::holds_alternative<FT_STATUS>(result));
    EXPECT_EQ(std::get<FT_STATUS>(result), FT_STATUS{FT_OK});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), GetParam().wordsWritten);
    const Bytes after = chip_->eeprom();
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(image.size())),
              image);
    // Beyond the image (an FT-X's memory) nothing changes.
    EXPECT_TRUE(std::equal(after.begin() + static_cast<std::ptrdiff_t>(image.size()), after.end(),
                           original_.begin() + static_cast<std::ptrdiff_t>(image.size())));
    EXPECT_EQ(fileBytes(chip_->imageFile()), after);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].image, originalImage());
    EXPECT_EQ(seen_[0].chipAtCall, original_);
}

TEST_F(D2xxExtensionsTest, AHookThatSaysNoStopsTheChange) {
    prepare(ChipType::FT232R);
    watchWrites(false);
    EXPECT_EQ(programFtdiPair(), kWriteStopped);
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxExtensionsTest, AHookThatSaysNoStopsTheWholeImageWrite) {
    prepare(ChipType::FT2232H);
    watchWrites(false);
    const ImageWriteResult result = writeEepromImage(handle_, edited());
    EXPECT_EQ(result, ImageWriteResult{kWriteStopped});
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxExtensionsTest, NoHookCallWhenNothingIsWritten) {
    prepare(ChipType::FT232R);
    watchWrites();
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle_, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(FT_EE_Program(handle_, record.get()), FT_STATUS{FT_OK}) << "nothing to change";
    EXPECT_EQ(writeEepromImage(handle_, original_), ImageWriteResult{FT_STATUS{FT_OK}})
        << "the chip holds it already";
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
}

TEST_F(D2xxExtensionsTest, EitherChannelOfATwoChannelChipTakesItsImage) {
    prepare(ChipType::FT2232H, 'B');
    const Bytes image = edited();
    EXPECT_EQ(writeEepromImage(handle_, image), ImageWriteResult{FT_STATUS{FT_OK}});
    EXPECT_EQ(chip_->eeprom(), image);
}

struct RefusalCase {
    const char* name;
    ChipType type;
    Bytes (*image)(const Bytes& original);
    ImageRefusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class D2xxImageRefusal : public D2xxExtensionsTest,
                         public testing::WithParamInterface<RefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Images, D2xxImageRefusal,
    testing::Values(
        RefusalCase{"ShortByOneByte", ChipType::FT232R,
                    [](const Bytes& o) { return Bytes(o.begin(), o.end() - 1); },
                    ImageRefusal::WrongSize},
        RefusalCase{"TwiceTheSize", ChipType::FT232R,
                    [](const Bytes& o) {
                        Bytes twice = o;
                        twice.insert(twice.end(), o.begin(), o.end());
                        return twice;
                    },
                    ImageRefusal::WrongSize},
        RefusalCase{"HalfOfA256ByteEeprom", ChipType::FT2232H,
                    [](const Bytes&) { return emulator::buildImage(ChipType::FT232BM, kWidget); },
                    ImageRefusal::WrongSize},
        RefusalCase{"BadChecksum", ChipType::FT232BM,
                    [](const Bytes& o) {
                        Bytes bad = o;
                        bad[0x30] ^= 0x01;
                        return bad;
                    },
                    ImageRefusal::BadChecksum},
        RefusalCase{"Blank", ChipType::FT232R, [](const Bytes& o) { return Bytes(o.size(), 0xFF); },
                    ImageRefusal::BadChecksum},
        RefusalCase{"AnotherChipsSerial", ChipType::FT232R,
                    [](const Bytes&) {
                        ChipIdentity other = kWidget;
                        other.serial = "PG000002";
                        return emulator::buildImage(ChipType::FT232R, other);
                    },
                    ImageRefusal::OtherChip},
        RefusalCase{"SerialWithTheChannelLetterStored", ChipType::FT2232H,
                    [](const Bytes&) {
                        ChipIdentity other = kWidget;
                        other.serial = "PG000001A";
                        return emulator::buildImage(ChipType::FT2232H, other);
                    },
                    ImageRefusal::OtherChip}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(D2xxImageRefusal, WritesNothingAndSaysWhy) {
    prepare(GetParam().type);
    watchWrites();
    const ImageWriteResult result = writeEepromImage(handle_, GetParam().image(original_));
    EXPECT_EQ(result, ImageWriteResult{GetParam().refusal});
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxExtensionsTest, AChipThatLostItsImageTakesItBack) {
    // A write broke off and left a bad checksum in its user area; the serial
    // number the image stores is still the chip's.
    original_ = emulator::buildImage(ChipType::FT232R, kWidget, kUserArea);
    Bytes broken = original_;
    broken[0x46] ^= 0xFF;
    chip_ = &plugImage(ChipType::FT232R, broken, kWidget);
    handle_ = openBySerial("PG000001");
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle_, record.get()), FT_STATUS{FT_EEPROM_READ_FAILED});
    watchWrites();
    EXPECT_EQ(writeEepromImage(handle_, original_), ImageWriteResult{FT_STATUS{FT_OK}});
    EXPECT_EQ(chip_->eeprom(), original_);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].image, broken) << "the backup keeps what was replaced, broken or not";
}

TEST_F(D2xxExtensionsTest, AWholeImageGoesIntoBothCopiesOfADoubledEeprom) {
    // A 93C46 on an FT232BM answers its 64 words twice: the two words that differ go into
    // the lower copy, and the upper copy, read back at the first of them, answers them too.
    prepare(ChipType::FT232BM);
    const Bytes image = edited();
    EXPECT_EQ(writeEepromImage(handle_, image), ImageWriteResult{FT_STATUS{FT_OK}});
    EXPECT_EQ(chip_->eeprom(), image);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 2u) << "the words that differ, once";
}

// A 93C56 that holds the 64-word image twice takes the words that differ in each copy.
TEST_F(D2xxExtensionsTest, AWholeImageGoesIntoBothCopiesOfAPartHoldingTwo) {
    original_ = emulator::buildImage(ChipType::FT232BM, kWidget, kUserArea);
    original_[0x06] = 0x00; // release 0x0700
    original_[0x07] = 0x07;
    storeChecksum(original_, ChecksumRule{0x3F});
    type_ = ChipType::FT2232H;
    const Bytes half = original_;
    original_.insert(original_.end(), half.begin(), half.end());
    chip_ = &plugImage(ChipType::FT2232H, original_, kWidget);
    handle_ = openBySerial(serialToOpen(ChipType::FT2232H));
    chip_->resetCounters();
    Bytes image = half;
    image[0x30] ^= 0x5A; // in the description string: still this chip's image
    storeChecksum(image, ChecksumRule{0x3F});
    EXPECT_EQ(writeEepromImage(handle_, image), ImageWriteResult{FT_STATUS{FT_OK}});
    Bytes both = image;
    both.insert(both.end(), image.begin(), image.end());
    EXPECT_EQ(chip_->eeprom(), both);
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 4u) << "two words in each copy";
}

TEST_F(D2xxExtensionsTest, AFailedWholeImageWriteReturnsToTheOriginal) {
    prepare(ChipType::FT2232H);
    chip_->failEepromWriteAt(2);
    EXPECT_EQ(writeEepromImage(handle_, edited()),
              ImageWriteResult{FT_STATUS{FT_EEPROM_WRITE_FAILED}});
    EXPECT_EQ(chip_->eeprom(), original_);
}

TEST_F(D2xxExtensionsTest, APartThisLibraryDoesNotWriteTakesNoWholeImage) {
    // An FT232BM on a 93C56: which words it reads cannot be told.
    original_ = emulator::buildImage(ChipType::FT232BM, kWidget, kUserArea);
    chip_ = &bus().plug(emulator::ChipModel(ChipType::FT232BM, emulator::EepromPart::C56),
                        writeImage("bm.img", original_));
    handle_ = openBySerial("PG000001");
    const Bytes before = chip_->eeprom();
    watchWrites();
    EXPECT_EQ(writeEepromImage(handle_, original_), ImageWriteResult{FT_STATUS{FT_NOT_SUPPORTED}});
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(chip_->transferCount(Request::WriteEeprom), 0u);
    EXPECT_EQ(chip_->eeprom(), before);
}

TEST_F(D2xxExtensionsTest, AnUnknownHandleIsNeverUsed) {
    prepare(ChipType::FT232R);
    FT_HANDLE unknown = reinterpret_cast<FT_HANDLE>(0x1234);
    EXPECT_EQ(writeEepromImage(unknown, edited()), ImageWriteResult{FT_STATUS{FT_INVALID_HANDLE}});
    EXPECT_EQ(chipFamilyOf(unknown), (std::variant<ChipFamily, FT_STATUS>{FT_INVALID_HANDLE}));
    EXPECT_EQ(chip_->transferCount(), 0u);
}

class D2xxFamilyOfAnOpenChip : public D2xxExtensionsTest,
                               public testing::WithParamInterface<ChipType> {};

TEST_P(D2xxFamilyOfAnOpenChip, IsTheFamilyOfItsUsbDeviceOnEveryChannel) {
    const ChipType type = GetParam();
    prepare(type, static_cast<char>('A' + emulator::chipChannels(type) - 1));
    EXPECT_EQ(chipFamilyOf(handle_), (std::variant<ChipFamily, FT_STATUS>{familyOf(type)}));
    EXPECT_EQ(chip_->transferCount(), 0u) << "told without asking the chip";
    ASSERT_EQ(FT_Close(handle_), FT_STATUS{FT_OK});
    EXPECT_EQ(chipFamilyOf(handle_), (std::variant<ChipFamily, FT_STATUS>{FT_INVALID_HANDLE}))
        << "a closed handle has none";
}

INSTANTIATE_TEST_SUITE_P(Types, D2xxFamilyOfAnOpenChip,
                         testing::Values(ChipType::FT232R, ChipType::FT232BM, ChipType::FT2232C,
                                         ChipType::FT2232H, ChipType::FT4232H, ChipType::FT232H,
                                         ChipType::FT230X),
                         [](const auto& info) {
                             return std::string(emulator::chipTypeName(info.param));
                         });

} // namespace
} // namespace rarizoz::d2xx::test
