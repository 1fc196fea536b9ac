// The release numbers both udev rules match: the shipped rule as the build made it from its
// template, and the rule --bind writes, each with every family of the family table.
#include "driver/bind_rule.hpp"
#include "driver/udev_releases.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace rarizoz::driver {
namespace {

const std::string kReleases =
    "0200|0400|0500|0600|0700|0800|0900|1000|2800|2900|3000|3100|3200|3300|3600";

std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UdevReleases, AreEveryFamilysAsSysfsWritesThem) {
    EXPECT_EQ(udevReleaseNumbers(), kReleases);
}

struct TemplateCase {
    const char* name;
    const char* text;
    std::optional<std::string> expected;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.name;
}

class RuleTemplate : public testing::TestWithParam<TemplateCase> {};

INSTANTIATE_TEST_SUITE_P(
    Templates, RuleTemplate,
    testing::Values(TemplateCase{"One",
                                 "ATTR{bcdDevice}!=\"@FTDI_RELEASE_NUMBERS@\", GOTO=\"end\"\n",
                                 "ATTR{bcdDevice}!=\"" + kReleases + "\", GOTO=\"end\"\n"},
                    TemplateCase{"Two", "@FTDI_RELEASE_NUMBERS@ @FTDI_RELEASE_NUMBERS@",
                                 kReleases + " " + kReleases},
                    TemplateCase{"None", "ATTR{bcdDevice}!=\"0600\"\n", std::nullopt},
                    TemplateCase{"Misspelt", "@FTDI_RELEASE_NUMBER@", std::nullopt},
                    TemplateCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RuleTemplate, GetsTheReleaseNumbersOrIsRefused) {
    EXPECT_EQ(withReleaseNumbers(GetParam().text), GetParam().expected);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The file the package installs is its template, line for line, with the one line of the
// placeholder as the generator must write it.
TEST(ShippedRule, IsItsTemplateWithEveryFamilysReleaseNumber) {
    const std::string placeholderLine =
        "ATTR{bcdDevice}!=\"@FTDI_RELEASE_NUMBERS@\", GOTO=\"rarizoz_ftdi_end\"";
    const std::string releaseLine = "ATTR{bcdDevice}!=\"0200|0400|0500|0600|0700|0800|0900|1000|"
                                    "2800|2900|3000|3100|3200|3300|3600\", "
                                    "GOTO=\"rarizoz_ftdi_end\"";
    const std::string rule = contents(RARIZOZ_UDEV_RULE);
    const std::vector<std::string> ruleLines = linesOf(rule);
    const std::vector<std::string> sourceLines = linesOf(contents(RARIZOZ_UDEV_RULE_TEMPLATE));
    ASSERT_EQ(ruleLines.size(), sourceLines.size()) << rule;
    int placeholders = 0;
    for (std::size_t i = 0; i < sourceLines.size(); ++i) {
        if (sourceLines[i] == placeholderLine) {
            ++placeholders;
            EXPECT_EQ(ruleLines[i], releaseLine) << "line " << i + 1;
        } else {
            EXPECT_EQ(ruleLines[i], sourceLines[i]) << "line " << i + 1;
        }
    }
    EXPECT_EQ(placeholders, 1) << "the template's one line of release numbers";
    EXPECT_EQ(rule.back(), '\n');
    EXPECT_EQ(rule.find('@'), std::string::npos) << "a placeholder left in:\n" << rule;
}

TEST(BindRule, MatchesEveryFamilysReleaseNumber) {
    const std::string rule = bindRuleText({0x1209, 0x0003});
    EXPECT_EQ(rule.rfind("# RARIZOZ-BIND 1209:0003\n", 0), 0u) << rule;
    EXPECT_NE(rule.find("\nATTR{idVendor}!=\"1209\", GOTO=\"rarizoz_bind_1209_0003\"\n"),
              std::string::npos)
        << rule;
    EXPECT_NE(
        rule.find("\nATTR{bcdDevice}!=\"" + kReleases + "\", GOTO=\"rarizoz_bind_1209_0003\"\n"),
        std::string::npos)
        << rule;
    EXPECT_EQ(rule.find('@'), std::string::npos) << "a placeholder left in:\n" << rule;
}

} // namespace
} // namespace rarizoz::driver
