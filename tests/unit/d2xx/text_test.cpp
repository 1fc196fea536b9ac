#include "platform/d2xx/text_encoding.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rarizoz::d2xx {
namespace {

struct Utf16Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expected;
};

class Utf16Test : public testing::TestWithParam<Utf16Case> {};

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Test,
                         testing::Values(Utf16Case{"Ascii", {'F', 0, 'T', 0}, "FT"},
                                         Utf16Case{"Latin1", {0xE4, 0x00, 0xFF, 0x00}, "\xE4\xFF"},
                                         Utf16Case{"BeyondLatin1", {0xAC, 0x20, 'x', 0}, "?x"},
                                         Utf16Case{"SurrogatePairIsOneCharacter",
                                                   {0x3D, 0xD8, 0x00, 0xDE, 'a', 0},
                                                   "?a"},
                                         Utf16Case{"LoneSurrogate", {0x3D, 0xD8}, "?"},
                                         Utf16Case{"OddTrailingByteDropped", {'a', 0, 'b'}, "a"},
                                         Utf16Case{"Empty", {}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Utf16Test, Converts) {
    EXPECT_EQ(utf16leToSingleByte(GetParam().bytes), GetParam().expected);
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::string expected;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Test,
                         testing::Values(Utf8Case{"Ascii", "FT232R USB UART", "FT232R USB UART"},
                                         Utf8Case{"TwoByte", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
                                         Utf8Case{"ThreeByte",
                                                  "\xE2\x82\xAC"
                                                  "5",
                                                  "?5"},
                                         Utf8Case{"FourByte", "\xF0\x9F\x98\x80", "?"},
                                         Utf8Case{"LoneContinuation",
                                                  "a\x80"
                                                  "b",
                                                  "a?b"},
                                         Utf8Case{"TruncatedSequence", "a\xC3", "a?"},
                                         Utf8Case{"BrokenSequenceKeepsNextCharacter",
                                                  "\xE2\x82"
                                                  "A",
                                                  "?A"},
                                         Utf8Case{"OverlongNul", std::string("\xC0\x80", 2), "?"},
                                         Utf8Case{"InvalidLead", "\xFF\xFE", "??"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Utf8Test, Converts) {
    EXPECT_EQ(utf8ToSingleByte(GetParam().text), GetParam().expected);
}

TEST(StoreCut, CutsToFitAndTerminates) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    storeCut("0123456789ABCDEFGHIJ", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0123456789ABCDE");

    std::memset(buffer, 'x', sizeof buffer);
    storeCut("0123456789ABCDE", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0123456789ABCDE");

    std::memset(buffer, 'x', sizeof buffer);
    storeCut("", buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x') << "writes nothing past the terminator";
}

} // namespace
} // namespace rarizoz::d2xx
