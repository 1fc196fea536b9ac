// The real binary's --rescue, and a restore on a chip that lists no serial, on a bus this
// test holds: a change cut by an unplug at one of its write transfers, the chip plugged
// again, rescued from the backup the change kept, and plugged once more.
#include "tests/integration/emulator/test_support.hpp"

#include "platform/d2xx/eeprom_checksum.hpp"
#include "tools/emulator/eeprom_layout.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {
namespace {

using test::ProcessResult;
using test::readFile;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

const std::string kRarizoz = RARIZOZ_BINARY;

const ChipIdentity kWidget{0x1209, 0x0001, "Maker", "Widget", "CUT00001"};

std::string listedSerial(ChipType type, const std::string& serial) {
    return chipChannels(type) > 1 ? serial + "A" : serial;
}

// What --list shows as the first row of a chip: serial, description and the port of the
// bus's one chip.
std::string firstRow(ChipType type, const ChipIdentity& identity) {
    const bool channels = chipChannels(type) > 1;
    return "Gerät 1\t" + (identity.serial.empty() ? "" : listedSerial(type, identity.serial)) +
           (channels && identity.serial.empty() ? "A" : "") + "\t" + identity.description +
           (channels ? " A" : "") + "\t1-1\n";
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// The image a library write covers, from the start of the chip's memory.
std::size_t libraryImageSize(const ChipModel& model) {
    return std::min<std::size_t>(layout::configurationSize(model) == 256 ? 256 : 128,
                                 chipImageSize(model));
}

class CommandRescueTest : public test::EmulatedBusTest {
protected:
    std::filesystem::path stateHome() const { return dir_ / "state"; }
    std::filesystem::path backups() const { return stateHome() / "rarizoz" / "backups"; }

    // The real binary on this test's bus, its backups under the test's own folder.
    ProcessResult run(const std::vector<std::string>& args,
                      const std::filesystem::path& state = {}) {
        std::vector<std::string> argv{kRarizoz};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runProcessWithEnv(
            argv, {{"XDG_STATE_HOME", (state.empty() ? stateHome() : state).string()},
                   {"UMOCKDEV_DIR", bus().rootDirectory()}});
    }

    std::vector<std::filesystem::path> backupFiles() const { return test::filesIn(backups()); }

    Chip& plug(const ChipModel& model, const Bytes& image, const std::string& name) {
        const std::filesystem::path file = dir_ / name;
        writeFile(file, image);
        return bus().plug(model, file);
    }

    // Out and in again, enumerating from what its EEPROM holds now.
    Chip& replug(Chip& chip) {
        const ChipModel model = chip.model();
        const std::filesystem::path file = chip.imageFile();
        bus().unplug(chip);
        return bus().plug(model, file);
    }
};

// One model of each family the library writes.
class CutChangeTest : public CommandRescueTest, public testing::WithParamInterface<ChipModel> {
protected:
    // A --reset of a fresh chip with that image, the chip leaving the bus at control
    // transfer k (0: not at all); the count of its EEPROM write transfers.
    unsigned resetLeavingAt(unsigned k, const Bytes& image) {
        Chip& chip = plug(GetParam(), image, "probe-" + std::to_string(++probes_) + ".img");
        chip.resetCounters();
        chip.unplugAtTransfer(k);
        run({"--reset", listedSerial(GetParam().type, kWidget.serial), "--yes"},
            dir_ / "probe-state");
        const unsigned writes = chip.transferCount(Request::WriteEeprom);
        bus().unplug(chip);
        return writes;
    }

    int probes_ = 0;
};

TEST_P(CutChangeTest, IsRescuedFromTheBackupItKept) {
    const ChipModel model = GetParam();
    const Bytes original = buildImage(model, kWidget);

    // The transfers of a change, counted on a fault-free one: the cut goes where half of
    // its EEPROM writes have gone out, wherever the write path puts them.
    Chip& clean = plug(model, original, "clean.img");
    clean.resetCounters();
    ASSERT_EQ(
        run({"--reset", listedSerial(model.type, kWidget.serial), "--yes"}, dir_ / "probe-state")
            .status,
        0);
    const unsigned transfers = clean.transferCount();
    const unsigned writes = clean.transferCount(Request::WriteEeprom);
    const Bytes intended = readFile(clean.imageFile());
    bus().unplug(clean);
    ASSERT_GE(writes, 2u);
    unsigned low = 1;
    unsigned high = transfers;
    while (low < high) {
        const unsigned middle = low + (high - low) / 2;
        if (resetLeavingAt(middle, original) >= (writes + 1) / 2) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }

    Chip& chip = plug(model, original, "chip.img");
    chip.resetCounters();
    chip.unplugAtTransfer(low);
    const ProcessResult cut = run({"--reset", listedSerial(model.type, kWidget.serial), "--yes"});
    EXPECT_EQ(cut.status, 1) << cut.err;
    const Bytes halfWritten = readFile(chip.imageFile());
    ASSERT_NE(halfWritten, original) << "cut at transfer " << low << " of " << transfers;
    ASSERT_NE(halfWritten, intended) << "cut at transfer " << low << " of " << transfers;
    const std::vector<std::filesystem::path> kept = backupFiles();
    ASSERT_EQ(kept.size(), 1u);
    const std::size_t size = libraryImageSize(model);
    EXPECT_EQ(readFile(kept[0]),
              Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_NE(cut.err.find("Das EEPROM kann halb beschrieben sein; zurück mit rarizoz --rescue " +
                           kept[0].string() + "\n"),
              std::string::npos)
        << cut.err;

    // Plugged in again, it has nothing of its own to enumerate with.
    Chip& broken = replug(chip);
    EXPECT_EQ(firstLine(run({"--list"}).out), firstRow(model.type, defaultIdentity(model.type)));

    const ProcessResult rescue = run({"--rescue", kept[0].string(), "--yes"});
    EXPECT_EQ(rescue.status, 0) << rescue.err;
    EXPECT_EQ(readFile(broken.imageFile()), original);
    EXPECT_NE(rescue.out.find("zeigt es die Seriennummer CUT00001 und die Beschreibung "
                              "\"Widget\""),
              std::string::npos)
        << rescue.out;
    const std::vector<std::filesystem::path> after = backupFiles();
    ASSERT_EQ(after.size(), 2u) << "the broken image is kept as well";
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::filesystem::path& file) {
        return file.filename().string().rfind("ohne_Seriennummer-", 0) == 0 &&
               readFile(file) == Bytes(halfWritten.begin(),
                                       halfWritten.begin() + static_cast<std::ptrdiff_t>(size));
    }));

    replug(broken);
    EXPECT_EQ(firstLine(run({"--list"}).out), firstRow(model.type, kWidget));
}

INSTANTIATE_TEST_SUITE_P(Families, CutChangeTest,
                         testing::Values(ChipModel(ChipType::FT232R), ChipModel(ChipType::FT232BM),
                                         ChipModel(ChipType::FT2232C), ChipModel(ChipType::FT2232H),
                                         ChipModel(ChipType::FT4232H, EepromPart::C46),
                                         ChipModel(ChipType::FT232H, EepromPart::C66),
                                         ChipModel(ChipType::FT230X)),
                         [](const auto& info) { return test::testName(info.param); });

struct EmptyCase {
    const char* name;
    ChipModel model;
    std::uint8_t fill;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyChipTest : public CommandRescueTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyChipTest, TakesABackupOfItsFamily) {
    const ChipModel model = GetParam().model;
    // A backup of another chip of the family, as a change keeps it.
    Chip& donor = plug(model, buildImage(model, kWidget), "donor.img");
    ASSERT_EQ(run({"--reset", listedSerial(model.type, kWidget.serial), "--yes"}).status, 0);
    bus().unplug(donor);
    const std::filesystem::path backup = backupFiles().at(0);

    Chip& chip = plug(model, Bytes(chipImageSize(model), GetParam().fill), "empty.img");
    const ProcessResult rescue = run({"--rescue", backup.string(), "--yes"});
    EXPECT_EQ(rescue.status, 0) << rescue.err;
    const Bytes written = readFile(chip.imageFile());
    const Bytes image = readFile(backup);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(image.size())),
              image);
    replug(chip);
    EXPECT_EQ(firstLine(run({"--list"}).out), firstRow(model.type, kWidget));
}

INSTANTIATE_TEST_SUITE_P(
    Chips, EmptyChipTest,
    testing::Values(EmptyCase{"BlankFt2232hOn93C56", ChipModel(ChipType::FT2232H), 0xFF},
                    EmptyCase{"AllZeroFt232r", ChipModel(ChipType::FT232R), 0x00},
                    EmptyCase{"BlankFt232bm", ChipModel(ChipType::FT232BM), 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A chip's image with its checksum spoilt.
Bytes broken(const ChipModel& model, const ChipIdentity& identity) {
    Bytes image = buildImage(model, identity);
    image[libraryImageSize(model) - 1] ^= 0x5A;
    return image;
}

class RefusedRescueTest;

struct RefusalCase {
    const char* name;
    // Plugs the chips and gives the file to rescue with.
    std::function<std::filesystem::path(RefusedRescueTest&, const std::filesystem::path& dir)>
        prepare;
    std::vector<std::string> extraArgs;
    int status;
    const char* err; // a part of standard error; FILE stands for the file
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedRescueTest : public CommandRescueTest,
                          public testing::WithParamInterface<RefusalCase> {
public:
    using CommandRescueTest::plug;
};

std::filesystem::path fileOf(const std::filesystem::path& dir, const std::string& name,
                             const Bytes& bytes) {
    writeFile(dir / name, bytes);
    return dir / name;
}

TEST_P(RefusedRescueTest, WritesNothingAndSaysWhy) {
    const std::filesystem::path file = GetParam().prepare(*this, dir_.path());
    std::vector<std::pair<std::filesystem::path, Bytes>> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().extension() == ".img") {
            before.emplace_back(entry.path(), readFile(entry.path()));
        }
    }
    std::vector<std::string> args{"--rescue", file.string()};
    args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
    const ProcessResult result = run(args);
    EXPECT_EQ(result.status, GetParam().status);
    std::string err = GetParam().err;
    if (const std::size_t at = err.find("FILE"); at != std::string::npos) {
        err.replace(at, 4, file.string());
    }
    EXPECT_NE(result.err.find(err), std::string::npos) << result.err;
    for (const auto& [image, bytes] : before) {
        EXPECT_EQ(readFile(image), bytes) << image;
    }
    EXPECT_TRUE(backupFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRescueTest,
    testing::Values(
        RefusalCase{"TwoBrokenChips",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "a.img");
                        t.plug(ChipType::FT2232H, broken(ChipType::FT2232H, kWidget), "b.img");
                        return fileOf(dir, "good.bin", buildImage(ChipType::FT232R, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: 2 Chips halten kein gültiges Abbild; rarizoz schreibt nur, wenn "
                    "genau einer angeschlossen ist. Nichts geschrieben.\n"
                    "rarizoz:   FT232R an USB-Port 1-1: internes EEPROM, Prüfsumme falsch\n"
                    "rarizoz:   FT2232H an USB-Port 1-2: EEPROM mit 128 Wörtern oder mehr, "
                    "Prüfsumme falsch\n"},
        RefusalCase{"OnlyHealthyChips",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, buildImage(ChipType::FT232R, kWidget), "a.img");
                        return fileOf(dir, "good.bin", buildImage(ChipType::FT232R, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: Jeder angeschlossene Chip hält ein gültiges Abbild; ändern mit "
                    "--restore DATEI --serial SERIENNUMMER. Nichts geschrieben.\n"
                    "rarizoz:   FT232R an USB-Port 1-1: internes EEPROM, gültiges Abbild, "
                    "Seriennummer CUT00001\n"},
        RefusalCase{"NoChipAtAll",
                    [](RefusedRescueTest&, const std::filesystem::path& dir) {
                        return fileOf(dir, "good.bin", buildImage(ChipType::FT232R, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: Kein FTDI-Chip angeschlossen; nichts geschrieben.\n"},
        RefusalCase{"FileOfAnotherSize",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "a.img");
                        return fileOf(dir, "h.bin", buildImage(ChipType::FT2232H, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: FT232R an USB-Port 1-1: FILE hat 256 Bytes, nicht die Größe eines "
                    "Abbilds für dieses EEPROM; nichts geschrieben.\n"},
        RefusalCase{"BackupOfAnotherFamily",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "a.img");
                        return fileOf(dir, "CUT00001-FT232BM-20260101T000000Z.bin",
                                      buildImage(ChipType::FT232BM, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: FT232R an USB-Port 1-1: FILE ist die Sicherung eines FT232BM; "
                    "nichts geschrieben.\n"},
        RefusalCase{"FileWithABadChecksum",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "a.img");
                        return fileOf(dir, "bad.bin", broken(ChipType::FT232R, kWidget));
                    },
                    {"--yes"},
                    1,
                    "rarizoz: FT232R an USB-Port 1-1: die Prüfsumme von FILE stimmt nicht; "
                    "nichts geschrieben.\n"},
        RefusalCase{"FtxFileWithOtherFactoryWords",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT230X, broken(ChipType::FT230X, kWidget), "a.img");
                        Bytes other = buildImage(ChipType::FT230X, kWidget);
                        other.resize(256);
                        other[layout::kFactoryStart] ^= 0x01;
                        storeChipChecksum(ChipType::FT230X, other);
                        return fileOf(dir, "other.bin", other);
                    },
                    {"--yes"},
                    1,
                    "rarizoz: FT-X an USB-Port 1-1: FILE trägt die Werksdaten eines anderen "
                    "Chips; nichts geschrieben.\n"},
        RefusalCase{"NoTerminalAndNoYes",
                    [](RefusedRescueTest& t, const std::filesystem::path& dir) {
                        t.plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "a.img");
                        return fileOf(dir, "good.bin", buildImage(ChipType::FT232R, kWidget));
                    },
                    {},
                    2,
                    "rarizoz: Ohne Terminal schreibt rarizoz nur mit --yes; nichts geändert.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandRescueTest, WithoutAFileListsTheBrokenChipsAndTheBackupsThatFitNewestFirst) {
    plug(ChipType::FT232R, broken(ChipType::FT232R, kWidget), "cut.img");
    ChipIdentity other = kWidget;
    other.serial = "GOOD0001";
    plug(ChipType::FT232BM, buildImage(ChipType::FT232BM, other), "good.img");
    std::filesystem::create_directories(backups());
    const Bytes image = buildImage(ChipType::FT232R, kWidget);
    for (const char* name :
         {"CUT00001-FT232R-20250101T000000Z.bin", "CUT00001-FT232R-20260301T120000Z.bin",
          "CUT00001-FT232R-20260301T120000Z-2.bin", "OTHER-FT232R-20240101T000000Z.bin"}) {
        writeFile(backups() / name, image);
    }
    // Neither of these would be taken.
    writeFile(backups() / "GOOD0001-FT232BM-20260401T000000Z.bin",
              buildImage(ChipType::FT232BM, other));
    writeFile(backups() / "ohne_Seriennummer-FT232R-20260402T000000Z.bin",
              broken(ChipType::FT232R, kWidget));
    writeFile(backups() / "notes.txt", {'x'});

    const ProcessResult result = run({"--rescue"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string folder = backups().string() + "/";
    EXPECT_EQ(result.out,
              "Ohne gültiges Abbild:\n"
              "  FT232R an USB-Port 1-1: internes EEPROM, Prüfsumme falsch\n"
              "    passende Sicherungen, die neueste zuerst:\n"
              "      " +
                  folder + "CUT00001-FT232R-20260301T120000Z-2.bin\n      " + folder +
                  "CUT00001-FT232R-20260301T120000Z.bin\n      " + folder +
                  "CUT00001-FT232R-20250101T000000Z.bin\n      " + folder +
                  "OTHER-FT232R-20240101T000000Z.bin\n"
                  "Zurückschreiben mit rarizoz --rescue SICHERUNG, wenn nur ein Chip ohne "
                  "gültiges Abbild angeschlossen ist.\n"
                  "Mit gültigem Abbild (ändern mit --restore DATEI --serial SERIENNUMMER) oder "
                  "nicht gelesen:\n"
                  "  FT232BM an USB-Port 1-2: EEPROM mit 64 Wörtern, gültiges Abbild, "
                  "Seriennummer GOOD0001\n");
    EXPECT_EQ(result.err, "");
}

// A chip whose image has its serial-number option off lists without a serial, although
// its image holds one, as a maker's FT232BL module at 0B6A:434D does.
TEST_F(CommandRescueTest, AChipListedWithoutASerialIsRestoredFromItsOwnBackup) {
    const ChipModel model(ChipType::FT232BM);
    Bytes image = buildImage(model, ChipIdentity{0x0B6A, 0x434D, "Maker", "Module", "FT000001"});
    image[layout::kChipOptions] &= static_cast<std::uint8_t>(~layout::kUseSerialBit);
    storeChipChecksum(model, image);
    Chip& chip = plug(model, image, "module.img");
    ASSERT_EQ(run({"--list"}).out, "Gerät 1\t\tModule\t1-1\n");

    ASSERT_EQ(run({"--reset", "", "--yes"}).status, 0);
    const std::vector<std::filesystem::path> kept = backupFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename().string().rfind("ohne_Seriennummer-FT232BM-", 0), 0u) << kept[0];
    ASSERT_NE(readFile(chip.imageFile()), image);

    const ProcessResult restore = run({"--restore", kept[0].string(), "--serial", "", "--yes"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(readFile(chip.imageFile()), image);
}

} // namespace
} // namespace rarizoz::emulator
