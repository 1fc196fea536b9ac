// The emulator launcher's command line and control lines.
#include "tools/emulator/launcher/launcher_args.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rarizoz::emulator {

void PrintTo(const ChipModel& model, std::ostream* os) {
    *os << modelName(model);
}

} // namespace rarizoz::emulator

namespace rarizoz::emulator::launcher {
namespace {

using Args = std::vector<std::string>;

struct HexCase {
    const char* text;
    std::optional<std::uint16_t> value;
};

class ParseHex16 : public testing::TestWithParam<HexCase> {};

TEST_P(ParseHex16, ReadsOneToFourHexDigits) {
    EXPECT_EQ(parseHex16(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseHex16,
                         testing::Values(HexCase{"0403", 0x0403}, HexCase{"0x6001", 0x6001},
                                         HexCase{"0XABCD", 0xABCD}, HexCase{"ffff", 0xFFFF},
                                         HexCase{"1", 0x0001}, HexCase{"", std::nullopt},
                                         HexCase{"0x", std::nullopt},
                                         HexCase{"12345", std::nullopt},
                                         HexCase{"-1", std::nullopt}, HexCase{"g1", std::nullopt},
                                         HexCase{"0403 ", std::nullopt}));

TEST(ParseCommandLine, ImageTakesTypeIdentityAndFile) {
    const Command command = parseCommandLine({"image", "FT2232H", "1209", "0x0002", "Muster GmbH",
                                              "Muster Dual", "MU2232", "/tmp/x.bin"});
    const auto* image = std::get_if<ImageCommand>(&command);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->model, ChipModel(ChipType::FT2232H, EepromPart::C56));
    EXPECT_EQ(image->identity,
              (ChipIdentity{0x1209, 0x0002, "Muster GmbH", "Muster Dual", "MU2232"}));
    EXPECT_EQ(image->file, "/tmp/x.bin");
}

TEST(ParseCommandLine, RunTakesChipsControlAndTheCommandAfterTheDashes) {
    const Command command =
        parseCommandLine({"run", "--chip", "FT232R=/a.bin", "--control", "/fifo", "--chip",
                          "FT232BM=/b.bin", "--", "app", "--chip", "x"});
    const auto* run = std::get_if<RunCommand>(&command);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->chips.size(), 2u);
    EXPECT_EQ(run->chips[0].model, ChipModel(ChipType::FT232R, EepromPart::Internal));
    EXPECT_EQ(run->chips[0].file, "/a.bin");
    EXPECT_EQ(run->chips[1].model, ChipModel(ChipType::FT232BM, EepromPart::C46));
    EXPECT_EQ(run->control, std::filesystem::path("/fifo"));
    // What follows "--" belongs to the command, options included.
    EXPECT_EQ(run->command, (Args{"app", "--chip", "x"}));
}

// --forgetful-chip serves a chip as --chip does, one that does not keep a write.
TEST(ParseCommandLine, ForgetfulChipsAreMarkedAndKeepTheirOrder) {
    const Command command = parseCommandLine(
        {"run", "--forgetful-chip", "FT232R=/a.bin", "--chip", "FT2232H=/b.bin", "--", "app"});
    const auto* run = std::get_if<RunCommand>(&command);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->chips.size(), 2u);
    EXPECT_EQ(run->chips[0].file, "/a.bin");
    EXPECT_TRUE(run->chips[0].forgetsWrites);
    EXPECT_EQ(run->chips[1].model, ChipModel(ChipType::FT2232H));
    EXPECT_FALSE(run->chips[1].forgetsWrites);
}

TEST(ParseCommandLine, RunWithoutChipsServesAnEmptyBus) {
    const Command command = parseCommandLine({"run", "--", "app"});
    const auto* run = std::get_if<RunCommand>(&command);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->chips.empty());
    EXPECT_FALSE(run->control);
}

struct SpecCase {
    const char* text;
    std::optional<ChipModel> model; // nothing: not a chip spec
    const char* file;
};

void PrintTo(const SpecCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseChipSpec : public testing::TestWithParam<SpecCase> {};

// A type alone is its usual model; TYPE:PART names the EEPROM, which only
// the chips with an external one take. The first '=' ends the model.
TEST_P(ParseChipSpec, ReadsTypeOptionalPartAndFile) {
    const auto spec = parseChipSpec(GetParam().text);
    ASSERT_EQ(spec.has_value(), GetParam().model.has_value());
    if (spec) {
        EXPECT_EQ(spec->model, *GetParam().model);
        EXPECT_EQ(spec->file, GetParam().file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseChipSpec,
    testing::Values(
        SpecCase{"FT232R=/a", ChipModel(ChipType::FT232R, EepromPart::Internal), "/a"},
        SpecCase{"FT232BM=/a", ChipModel(ChipType::FT232BM, EepromPart::C46), "/a"},
        SpecCase{"FT232BM:93C56=/a", ChipModel(ChipType::FT232BM, EepromPart::C56), "/a"},
        SpecCase{"FT2232C=/a", ChipModel(ChipType::FT2232C, EepromPart::C46), "/a"},
        SpecCase{"FT2232C:93C66=/a", ChipModel(ChipType::FT2232C, EepromPart::C66), "/a"},
        SpecCase{"FT2232H=/a", ChipModel(ChipType::FT2232H, EepromPart::C56), "/a"},
        SpecCase{"FT2232H:93C46=/a", ChipModel(ChipType::FT2232H, EepromPart::C46), "/a"},
        SpecCase{"FT4232H=/a", ChipModel(ChipType::FT4232H, EepromPart::C56), "/a"},
        SpecCase{"FT4232H:93C66=/a", ChipModel(ChipType::FT4232H, EepromPart::C66), "/a"},
        SpecCase{"FT232H=/a", ChipModel(ChipType::FT232H, EepromPart::C56), "/a"},
        SpecCase{"FT232H:93C66=/x:y=z.bin", ChipModel(ChipType::FT232H, EepromPart::C66),
                 "/x:y=z.bin"},
        SpecCase{"FT230X=/a", ChipModel(ChipType::FT230X, EepromPart::Internal), "/a"},
        SpecCase{"FT240X=/a", ChipModel(ChipType::FT240X, EepromPart::Internal), "/a"},
        SpecCase{"FT232R:93C46=/a", std::nullopt, ""},
        SpecCase{"FT230X:93C66=/a", std::nullopt, ""},
        SpecCase{"FT240X:93C46=/a", std::nullopt, ""},
        SpecCase{"FT232H:93C86=/a", std::nullopt, ""},
        SpecCase{"FT232H:93c66=/a", std::nullopt, ""}, SpecCase{"FT232H:=/a", std::nullopt, ""},
        SpecCase{"FT232H:93C66:93C46=/a", std::nullopt, ""},
        SpecCase{":93C46=/a", std::nullopt, ""}, SpecCase{"FT232H:93C66", std::nullopt, ""},
        SpecCase{"FT232H:93C66=", std::nullopt, ""}, SpecCase{"ft230x=/a", std::nullopt, ""},
        // @RELEASE: another release number, after the part; the type's own is no other.
        SpecCase{"FT2232H@3600=/a", withRelease(ChipModel(ChipType::FT2232H), 0x3600), "/a"},
        SpecCase{"FT4232H:93C46@0x3600=/a",
                 withRelease(ChipModel(ChipType::FT4232H, EepromPart::C46), 0x3600), "/a"},
        SpecCase{"FT232R@3300=/x@y", withRelease(ChipModel(ChipType::FT232R), 0x3300), "/x@y"},
        SpecCase{"FT232R@0600=/a", ChipModel(ChipType::FT232R), "/a"},
        SpecCase{"FT2232H@=/a", std::nullopt, ""}, SpecCase{"FT2232H@36000=/a", std::nullopt, ""},
        SpecCase{"FT2232H@36g0=/a", std::nullopt, ""},
        SpecCase{"FT2232H@3600:93C46=/a", std::nullopt, ""},
        SpecCase{"FT2232H@3600@3600=/a", std::nullopt, ""}, SpecCase{"@3600=/a", std::nullopt, ""},
        SpecCase{"FT230X:93C66@3600=/a", std::nullopt, ""}));

struct NameCase {
    ChipModel model;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ModelNameTest : public testing::TestWithParam<NameCase> {};

// The name a model goes by is the text that makes it again.
TEST_P(ModelNameTest, IsWhatParsesBackToTheModel) {
    EXPECT_EQ(modelName(GetParam().model), GetParam().name);
    EXPECT_EQ(parseChipModel(GetParam().name), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelNameTest,
    testing::Values(NameCase{ChipModel(ChipType::FT232R), "FT232R"},
                    NameCase{ChipModel(ChipType::FT2232H), "FT2232H"},
                    NameCase{ChipModel(ChipType::FT232H, EepromPart::C66), "FT232H:93C66"},
                    NameCase{withRelease(ChipModel(ChipType::FT2232H), 0x3600), "FT2232H@3600"},
                    NameCase{withRelease(ChipModel(ChipType::FT4232H, EepromPart::C46), 0x2900),
                             "FT4232H:93C46@2900"}));

TEST(ModelRelease, IsTheTypesUnlessTheModelNamesAnother) {
    EXPECT_EQ(modelBcdDevice(ChipModel(ChipType::FT2232H)), 0x0700);
    EXPECT_EQ(modelBcdDevice(withRelease(ChipModel(ChipType::FT2232H), 0x3600)), 0x3600);
    EXPECT_EQ(withRelease(ChipModel(ChipType::FT232R), 0x0600), ChipModel(ChipType::FT232R));
}

TEST(ParseCommandLine, ImageTakesAModelWithItsPart) {
    const Command command =
        parseCommandLine({"image", "FT232H:93C66", "1209", "7", "M", "D", "S", "/x.bin"});
    const auto* image = std::get_if<ImageCommand>(&command);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->model, ChipModel(ChipType::FT232H, EepromPart::C66));
}

TEST(Usage, NamesEveryTypeAndPart) {
    const std::string text = usage();
    for (const char* name :
         {"FT232R", "FT232BM", "FT2232C", "FT2232H", "FT4232H", "FT232H", "FT230X", "FT240X",
          "93C46", "93C56", "93C66", "TYPE[:PART][@RELEASE]"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
}

class ParseCommandLineErrors : public testing::TestWithParam<Args> {};

TEST_P(ParseCommandLineErrors, IsAUsageErrorWithAMessage) {
    const Command command = parseCommandLine(GetParam());
    const auto* error = std::get_if<UsageError>(&command);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineErrors,
    testing::Values(
        Args{}, Args{"serve"}, Args{"image", "FT232R", "0403", "6001"},
        Args{"image", "FT9999", "0403", "6001", "M", "D", "S", "/f"},
        Args{"image", "FT232R", "10000", "6001", "M", "D", "S", "/f"},
        Args{"image", "FT232R", "0403", "zz", "M", "D", "S", "/f"},
        Args{"image", "FT232R", "0403", "6001", "M", "D", "S", ""}, Args{"run"}, Args{"run", "app"},
        Args{"run", "--"}, Args{"run", "--chip"}, Args{"run", "--chip", "FT232R", "--", "app"},
        Args{"run", "--chip", "FT232R=", "--", "app"}, Args{"run", "--chip", "ABC=/f", "--", "app"},
        Args{"run", "--control", "/a", "--control", "/b", "--", "app"},
        Args{"run", "--control", "", "--", "app"}, Args{"run", "--verbose", "--", "app"},
        Args{"image", "FT232R:93C46", "0403", "6001", "M", "D", "S", "/f"},
        Args{"run", "--chip", "FT230X:93C56=/f", "--", "app"},
        Args{"run", "--forgetful-chip", "--", "app"},
        Args{"run", "--forgetful-chip", "FT232R", "--", "app"}, Args{"run", "--forgetful-chip"}));

TEST(ParseControlLine, PlugAndUnplugWithBlanksAround) {
    const ControlLine plug = parseControlLine("  plug   FT2232H=/x/y.bin \n");
    const auto* plugged = std::get_if<PlugLine>(&plug);
    ASSERT_NE(plugged, nullptr);
    EXPECT_EQ(plugged->chip.model, ChipModel(ChipType::FT2232H));
    EXPECT_EQ(plugged->chip.file, "/x/y.bin");

    const ControlLine unplug = parseControlLine("unplug\t/x/a b.bin");
    const auto* unplugged = std::get_if<UnplugLine>(&unplug);
    ASSERT_NE(unplugged, nullptr);
    EXPECT_EQ(unplugged->file, "/x/a b.bin");
}

TEST(ParseControlLine, EmptyLinesAreBlank) {
    EXPECT_TRUE(std::holds_alternative<BlankLine>(parseControlLine("")));
    EXPECT_TRUE(std::holds_alternative<BlankLine>(parseControlLine(" \t\r\n")));
}

class BadControlLines : public testing::TestWithParam<const char*> {};

TEST_P(BadControlLines, AreReportedNotObeyed) {
    const ControlLine line = parseControlLine(GetParam());
    const auto* bad = std::get_if<BadLine>(&line);
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->message.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadControlLines,
                         testing::Values("plug", "plug FT232R", "plug FT999=/x", "plug =/x",
                                         "unplug", "unplug   ", "replug FT232R=/x",
                                         "PLUG FT232R=/x", "plug FT232R:93C56=/x"));

} // namespace
} // namespace rarizoz::emulator::launcher
