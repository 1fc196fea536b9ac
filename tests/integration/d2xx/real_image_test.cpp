// EEPROM images read out of real chips (tests/data/realimages; its README says
// where each comes from), each served as the chip it came from with a maker's
// pair put in: listed, read, changed to FTDI's pair by the command line with
// its backup, checked by libftdi1's decoder, and restored from that backup.
#include "tests/integration/d2xx/d2xx_fixture.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "platform/d2xx/little_endian.hpp"

#include "tests/integration/emulator/test_support.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace rarizoz::d2xx::test {
namespace {

const std::filesystem::path kRealImagesDir = RARIZOZ_REAL_IMAGES_DIR;
const std::string kRarizoz = RARIZOZ_BINARY;
const std::string kLauncher = RARIZOZ_EMULATOR_BINARY;

// The maker's pair each image gets before it is served.
constexpr std::uint16_t kMakerVendor = 0x1209;
constexpr std::uint16_t kMakerProduct = 0x7001;

struct RealImage {
    const char* file;
    ChipModel model;       // the emulated chip it came from
    std::size_t imageSize; // what the tool reads as the chip's image, and backs up
    ChecksumRule checksum; // as the README gives it
    std::string channels;  // the letters the listing appends; empty for one channel
    std::string manufacturer;
    std::string description;
    std::string serial;
    unsigned readWords; // the words a read takes: all of the image, and on a 93C46 two more
};

void PrintTo(const RealImage& image, std::ostream* os) {
    *os << image.file;
}

constexpr auto C46 = EepromPart::C46;
constexpr auto C56 = EepromPart::C56;

// The FT232R's file is a read of 128 words, the FT240X's its whole memory; the
// FT2232D is of the FT2232C's family.
const RealImage kImages[] = {
    {"ft232r-dmxlife-dmx-usb-pro-mk2.bin", ChipModel(ChipType::FT232R), 128, ChecksumRule{0x3F}, "",
     "DMXLIFE", "DMX USB PRO MK2", "SS128034", 64},
    {"ft2232h-avnet-minized.bin", ChipModel(ChipType::FT2232H, C56), 256, ChecksumRule{0x7F}, "AB",
     "Xilinx", "JTAG+Serial", "MiniZed01", 128},
    {"ft4232h-xilinx-vcu1525.bin", ChipModel(ChipType::FT4232H, C56), 256, ChecksumRule{0x7F},
     "ABCD", "Xilinx", "Xilinx VCU1525 Dev Kit", "12809621t348", 128},
    {"ft232h-digilent-hs2-clone-microphase.bin", ChipModel(ChipType::FT232H, C56), 256,
     ChecksumRule{0x7F}, "", "Digilent", "Digilent USB Device", "201706300081", 128},
    {"ft240x-ikalogic-sq50.bin", ChipModel(ChipType::FT240X), 256,
     ChecksumRule{0x7F, WordRange{0x12, 0x40}}, "", "IKALOGIC", "ScanaQuad SQ50", "1003050005482",
     128},
    {"ft2232d-ti-luminary-ek-lm3s1968-93c46.bin", ChipModel(ChipType::FT2232C, C46), 128,
     ChecksumRule{0x3F}, "AB", "LMI", "Stellaris Evaluation Board", "070200A1", 66},
    {"ft232bm-ftdi-usb-serial-converter-ftDEH51S.bin", ChipModel(ChipType::FT232BM, C46), 128,
     ChecksumRule{0x3F}, "", "ftdi", "usb serial converter", "ftDEH51S", 66},
};

class RealImageTest : public D2xxTest, public testing::WithParamInterface<RealImage> {
protected:
    void SetUp() override {
        D2xxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const RealImage& real = GetParam();
        const Bytes published = rarizoz::test::readFile(kRealImagesDir / real.file);
        ASSERT_GE(published.size(), real.imageSize) << real.file;
        ASSERT_TRUE(checksumValid(std::span(published).first(real.imageSize), real.checksum))
            << "the published checksum holds by the README's rule";
        served_ = published;
        writeLe16(served_, 2, kMakerVendor);
        writeLe16(served_, 4, kMakerProduct);
        storeChecksum(std::span(served_).first(real.imageSize), real.checksum);
        file_ = writeImage(real.file, served_);
    }

    Chip& plug() { return bus().plug(GetParam().model, file_); }

    // The serial that opens channel `index` as the listing shows it.
    std::string listedAs(std::size_t index) const {
        const std::string& letters = GetParam().channels;
        return letters.empty() ? GetParam().serial : GetParam().serial + letters[index];
    }

    std::filesystem::path backups() const { return dir_ / "state" / "rarizoz" / "backups"; }

    // rarizoz with these arguments, run under rarizoz-emulator serving the chip from its
    // file, with its backups in the test's folder.
    emulator::test::ProcessResult rarizoz(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{
            kLauncher, "run",
            "--chip",  emulator::modelName(GetParam().model) + "=" + file_.string(),
            "--",      kRarizoz};
        argv.insert(argv.end(), args.begin(), args.end());
        return emulator::test::runProcessWithEnv(argv,
                                                 {{"LD_PRELOAD", std::nullopt},
                                                  {"UMOCKDEV_DIR", std::nullopt},
                                                  {"XDG_STATE_HOME", (dir_ / "state").string()}});
    }

    Bytes served_; // the published image with the maker's pair
    std::filesystem::path file_;
};

INSTANTIATE_TEST_SUITE_P(Published, RealImageTest, testing::ValuesIn(kImages),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_P(RealImageTest, IsServedAndListedAsItsChip) {
    const RealImage& real = GetParam();
    const Chip& chip = plug();
    EXPECT_EQ(chip.identity(), (ChipIdentity{kMakerVendor, kMakerProduct, real.manufacturer,
                                             real.description, real.serial}));
    const std::size_t rows = std::max<std::size_t>(real.channels.size(), 1);
    ASSERT_EQ(deviceCount(), rows);
    for (std::size_t i = 0; i < rows; ++i) {
        EXPECT_EQ(listedSerial(static_cast<DWORD>(i)), listedAs(i));
        EXPECT_EQ(listedDescription(static_cast<DWORD>(i)),
                  real.channels.empty() ? real.description
                                        : real.description + " " + real.channels[i]);
    }
}

TEST_P(RealImageTest, ReadGivesItsIdsAndStrings) {
    const RealImage& real = GetParam();
    Chip& chip = plug();
    FT_HANDLE handle = openBySerial(listedAs(0));
    chip.resetCounters();
    PreparedRecord record;
    ASSERT_EQ(FT_EE_Read(handle, record.get()), FT_STATUS{FT_OK});
    EXPECT_EQ(chip.transferCount(emulator::Request::ReadEeprom), real.readWords);
    EXPECT_EQ(record.data().VendorId, kMakerVendor);
    EXPECT_EQ(record.data().ProductId, kMakerProduct);
    EXPECT_EQ(record.manufacturer(), real.manufacturer);
    EXPECT_EQ(record.description(), real.description);
    EXPECT_EQ(record.serialNumber(), real.serial);
    EXPECT_EQ(FT_Close(handle), FT_STATUS{FT_OK});
}

TEST_P(RealImageTest, ChangesToFtdisPairWithABackupAndIsRestoredFromIt) {
    const RealImage& real = GetParam();
    const auto reset = rarizoz({"--reset", listedAs(0), "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.out << reset.err;

    // Only the IDs and the checksum word changed, in the image and in whatever the file
    // holds beyond it.
    const Bytes changed = rarizoz::test::readFile(file_);
    ASSERT_EQ(changed.size(), served_.size());
    const std::size_t checksumAt = 2 * real.checksum.word;
    for (const std::size_t at : differingBytes(served_, changed)) {
        EXPECT_TRUE((at >= 2 && at <= 5) || at == checksumAt || at == checksumAt + 1)
            << "byte 0x" << std::hex << at << " changed";
    }
    EXPECT_EQ(Bytes(changed.begin() + 2, changed.begin() + 6), (Bytes{0x03, 0x04, 0x01, 0x60}));
    EXPECT_TRUE(checksumValid(std::span(changed).first(real.imageSize), real.checksum));

    // The backup is the image as it was before.
    const std::vector<std::filesystem::path> saved = rarizoz::test::filesIn(backups());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(
        rarizoz::test::readFile(saved[0]),
        Bytes(served_.begin(), served_.begin() + static_cast<std::ptrdiff_t>(real.imageSize)));

    {
        Chip& chip = plug();
        const emulator::test::LibftdiView view = readWithLibftdi(chip);
        EXPECT_EQ(view.decoded, 0) << "libftdi1's decoder takes the image";
        EXPECT_EQ(view.vendorId, 0x0403);
        EXPECT_EQ(view.productId, 0x6001);
        EXPECT_EQ(view.manufacturer, real.manufacturer);
        EXPECT_EQ(view.product, real.description);
        EXPECT_EQ(view.serial, real.serial);
        bus().unplug(chip);
    }

    const auto restore =
        rarizoz({"--restore", saved[0].string(), "--serial", listedAs(0), "--yes"});
    ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
    EXPECT_EQ(rarizoz::test::readFile(file_), served_) << "back byte for byte";
}

// Every image in the folder has its row above, and the folder says where each comes from.
TEST(RealImages, EveryFileHasARow) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kRealImagesDir)) {
        if (entry.path().extension() == ".bin") {
            files.insert(entry.path().filename().string());
        }
    }
    std::set<std::string> rows;
    for (const RealImage& real : kImages) {
        rows.insert(real.file);
    }
    EXPECT_EQ(files, rows);
    const std::string readme = [] {
        const Bytes bytes = rarizoz::test::readFile(kRealImagesDir / "README.md");
        return std::string(bytes.begin(), bytes.end());
    }();
    for (const std::string& file : rows) {
        EXPECT_NE(readme.find(file), std::string::npos) << file << " is not in the README";
    }
}

} // namespace
} // namespace rarizoz::d2xx::test
