/*
 * Maps the release number a USB device reports to an FTDI chip family, and a family to its channel
 * count and name. One constant table answers all of it: lookups by family use the enum value as
 * the index, lookups by release number search the rows. The order of the rows is therefore checked
 * at compile time.
 */
#include "platform/families/chip_family.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace rarizoz::d2xx {

namespace {

struct FamilyRow {
    ChipFamily family;
    std::uint16_t bcdDevice;
    int channels;
    std::string_view name;
};

// In the order of ChipFamily. The newer families' release numbers and
// names are the kernel's ftdi_sio's (ftdi_determine_type); their channels
// follow FTDI's part numbers (FT2232HP two, FT4232HP four, FT232HP one), as
// the FT2232H, FT4232H and FT232H do.
constexpr std::array kFamilies{
    FamilyRow{ChipFamily::AM, 0x0200, 1, "FT232AM"},
    FamilyRow{ChipFamily::BM, 0x0400, 1, "FT232BM"},
    FamilyRow{ChipFamily::FT2232C, 0x0500, 2, "FT2232C"},
    FamilyRow{ChipFamily::FT232R, 0x0600, 1, "FT232R"},
    FamilyRow{ChipFamily::FT2232H, 0x0700, 2, "FT2232H"},
    FamilyRow{ChipFamily::FT4232H, 0x0800, 4, "FT4232H"},
    FamilyRow{ChipFamily::FT232H, 0x0900, 1, "FT232H"},
    FamilyRow{ChipFamily::FTX, 0x1000, 1, "FT-X"},
    FamilyRow{ChipFamily::FT2233HP, 0x2800, 2, "FT2233HP"},
    FamilyRow{ChipFamily::FT4233HP, 0x2900, 4, "FT4233HP"},
    FamilyRow{ChipFamily::FT2232HP, 0x3000, 2, "FT2232HP"},
    FamilyRow{ChipFamily::FT4232HP, 0x3100, 4, "FT4232HP"},
    FamilyRow{ChipFamily::FT233HP, 0x3200, 1, "FT233HP"},
    FamilyRow{ChipFamily::FT232HP, 0x3300, 1, "FT232HP"},
    FamilyRow{ChipFamily::FT4232HA, 0x3600, 4, "FT4232HA"},
};

constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < kFamilies.size(); ++i) {
        if (static_cast<std::size_t>(kFamilies[i].family) != i) {
            return false;
        }
    }
    // Catches rows missing at the end, which the loop cannot see. A family added after FT4232HA
    // has to replace it here too.
    return static_cast<std::size_t>(ChipFamily::FT4232HA) + 1 == kFamilies.size();
}
static_assert(inEnumOrder(), "one row per ChipFamily, in its order");

// The index is not checked at run time; it relies on the assertion above and on a declared enum
// value.
const FamilyRow& rowOf(ChipFamily family) {
    return kFamilies[static_cast<std::size_t>(family)];
}

} // namespace

std::optional<ChipFamily> familyFromBcd(std::uint16_t bcdDevice, std::uint8_t serialStringIndex) {
    // Has to come before the search, which would find the AM row: 0x0200 with index 0 is a BM,
    // 0x0200 with index 3 an AM.
    if (bcdDevice == rowOf(ChipFamily::AM).bcdDevice && serialStringIndex == 0) {
        return ChipFamily::BM;
    }
    // Only an exact match counts, so 0x0601 gives nothing although 0x0600 is the FT232R.
    const auto row = std::find_if(kFamilies.begin(), kFamilies.end(),
                                  [&](const FamilyRow& r) { return r.bcdDevice == bcdDevice; });
    if (row == kFamilies.end()) {
        return std::nullopt;
    }
    return row->family;
}

std::vector<std::uint16_t> familyReleaseNumbers() {
    std::vector<std::uint16_t> releases;
    for (const FamilyRow& row : kFamilies) {
        releases.push_back(row.bcdDevice);
    }
    // unique() drops only neighbouring duplicates, so the sort has to come first.
    std::sort(releases.begin(), releases.end());
    releases.erase(std::unique(releases.begin(), releases.end()), releases.end());
    return releases;
}

int channelCount(ChipFamily family) {
    return rowOf(family).channels;
}

std::string_view chipTypeName(ChipFamily family) {
    return rowOf(family).name;
}

bool isNewerFamily(ChipFamily family) {
    // Compares release numbers, not enum positions: 0x2800 is above the FT-X's 0x1000, while
    // 0x0900 and the FT-X itself are not.
    return rowOf(family).bcdDevice > rowOf(ChipFamily::FTX).bcdDevice;
}

} // namespace rarizoz::d2xx
