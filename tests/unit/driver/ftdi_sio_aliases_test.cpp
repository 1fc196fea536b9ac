// Whether ftdi_sio takes a chip, read from a kernel's module folder in which modules.alias and
// modules.builtin.alias are there or not, readable or not.
#include "driver/ftdi_sio_aliases.hpp"
#include "tests/support/temp_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace rarizoz::driver {
namespace {

namespace fs = std::filesystem;

// What stands at a file's place.
enum class Entry {
    Absent,
    ListsThePair, // ftdi_sio's aliases, among them the chip's pair
    OtherPairs,   // ftdi_sio's aliases, none for the chip's pair
    NoFtdiSio,    // other modules' aliases only
    Folder,       // a folder of the file's name
    NoPermission, // the file, mode 0000 (not for root, who reads it anyway)
    Fifo,         // a FIFO with no writer: read, it would wait forever
    // A size limit is part of what is tested. The file is made one byte past it, so a limit moved
    // upwards in the code must be moved here too.
    TooLarge,     // more than 64 MiB
};

// A comment line and another driver's alias, which a reader has to pass over before it reaches any
// ftdi_sio line.
const std::string kOtherModules = "# Aliases extracted from modules themselves.\n"
                                  "alias usb:v067Bp2303d*dc*dsc*dp*ic*isc*ip*in* pl2303\n";
const std::string kFtdiSio = "alias usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n";
// The pair 1209:7001 is the one the parameterized test asks about. Its other fields are `*`, so
// neither the release nor the interface number can decide a case.
const std::string kThePair = "alias usb:v1209p7001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n";

// What the answer must be; `file` names which one a CannotTell points at.
struct Expected {
    // NoSuchFile and Unreadable both stand for a CannotTell answer and differ in the reason it
    // must carry.
    enum class Kind { Takes, DoesNotTake, NoSuchFile, Unreadable } kind;
    // Compared for DoesNotTake only. It is false when no file that was read names ftdi_sio at all,
    // as opposed to naming it without the chip's pair.
    bool driverListed = true;
    // The default also fits the case of both files missing: the answer then has to point at
    // modules.alias, not at the built-in list.
    const char* file = kModulesAlias;
    // An errno value, compared for Unreadable only. A NoSuchFile case leaves it at 0 without
    // claiming that the answer's error is 0.
    int error = 0;
};

struct FilesCase {
    const char* name;
    Entry modules;
    Entry builtin;
    Expected expected;
};

// googletest finds this by argument-dependent lookup and shows the case's name in a failure.
// Without it the struct would be printed as raw bytes.
void PrintTo(const FilesCase& c, std::ostream* os) {
    *os << c.name;
}

class ModulesFolder : public testing::TestWithParam<FilesCase> {
protected:
    // Returns void because ASSERT_EQ needs that. A fatal failure in here leaves only this
    // function, and the test body goes on.
    void place(const fs::path& file, Entry entry) {
        switch (entry) {
        case Entry::Absent:
            return;
        case Entry::ListsThePair:
            // The stream is a temporary, so the file is flushed and closed at the end of the
            // statement, before the code under test opens it.
            std::ofstream(file) << kOtherModules << kFtdiSio << kThePair;
            return;
        case Entry::OtherPairs:
            std::ofstream(file) << kOtherModules << kFtdiSio;
            return;
        case Entry::NoFtdiSio:
            std::ofstream(file) << kOtherModules;
            return;
        case Entry::Folder:
            fs::create_directory(file);
            return;
        case Entry::NoPermission:
            // The text would match the chip. A reader that got at it all the same would answer
            // Takes and fail the case, so the case cannot pass by accident.
            std::ofstream(file) << kThePair;
            fs::permissions(file, fs::perms::none);
            return;
        case Entry::Fifo:
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            return;
        case Entry::TooLarge:
            std::ofstream(file) << kThePair;
            // (64 << 20) + 1 is 67108865 bytes, one more than 64 MiB. The matching line stays at
            // the start, so reading just the beginning and answering Takes would fail the case.
            // Growing the file this way writes no data by hand.
            fs::resize_file(file, (std::uintmax_t{64} << 20) + 1);
            return;
        }
    }

    // googletest builds a new fixture for each case, so no file of one case is seen by the next.
    test::TempDir dir_;
};

TEST_P(ModulesFolder, AnswersFromTheFilesThatCanBeRead) {
    const FilesCase& c = GetParam();
    // The effective user decides file access, hence geteuid. Only the cases with a mode 0000 file
    // are skipped for root; the others give the same result for every user.
    if ((c.modules == Entry::NoPermission || c.builtin == Entry::NoPermission) &&
        ::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of any mode";
    }
    const fs::path modules = dir_ / "6.1.0-18-amd64";
    // Has to come before place(), since an ofstream does not create the folder of its file and
    // would fail without a word.
    fs::create_directory(modules);
    place(modules / kModulesAlias, c.modules);
    place(modules / kModulesBuiltinAlias, c.builtin);

    // One channel gives one interface, number 0, which is why a Takes answer is compared with {0}
    // below.
    const KernelTakes answer =
        ftdiSioTakes(modules, ftdiChipInterfaces({0x1209, 0x7001}, 0x0600, 1));
    switch (c.expected.kind) {
    case Expected::Kind::Takes:
        // std::get throws on the wrong alternative, so the kind is asserted first. The printed
        // index tells which alternative came instead.
        ASSERT_TRUE(std::holds_alternative<Takes>(answer)) << answer.index();
        EXPECT_EQ(std::get<Takes>(answer).interfaces, std::vector<int>{0});
        break;
    case Expected::Kind::DoesNotTake:
        ASSERT_TRUE(std::holds_alternative<DoesNotTake>(answer)) << answer.index();
        EXPECT_EQ(std::get<DoesNotTake>(answer).driverListed, c.expected.driverListed);
        break;
    case Expected::Kind::NoSuchFile:
    case Expected::Kind::Unreadable: {
        ASSERT_TRUE(std::holds_alternative<CannotTell>(answer)) << answer.index();
        const CannotTell& told = std::get<CannotTell>(answer);
        EXPECT_EQ(told.reason, c.expected.kind == Expected::Kind::NoSuchFile
                                   ? CannotTell::Reason::NoSuchFile
                                   : CannotTell::Reason::Unreadable);
        // The path must be the whole one inside the kernel's folder, not the bare file name.
        EXPECT_EQ(told.path, modules / c.expected.file);
        if (c.expected.kind == Expected::Kind::Unreadable) {
            EXPECT_EQ(told.error, c.expected.error);
        }
        break;
    }
    }
}

using Kind = Expected::Kind;

// A match in either file is enough for Takes, even if the other cannot be read. Without a match, a
// missing modules.alias matters only while ftdi_sio is unseen: a built-in list with ftdi_sio's
// other pairs gives DoesNotTake, one without ftdi_sio gives NoSuchFile, as the driver might still
// be a loadable module. An unreadable file without a match elsewhere gives Unreadable and its own
// path and errno, even when the other file lists ftdi_sio.
INSTANTIATE_TEST_SUITE_P(
    Files, ModulesFolder,
    testing::Values(
        FilesCase{"ModulesAliasListsThePair", Entry::ListsThePair, Entry::NoFtdiSio, {Kind::Takes}},
        FilesCase{
            "ModulesAliasAloneListsThePair", Entry::ListsThePair, Entry::Absent, {Kind::Takes}},
        FilesCase{
            "ModulesAliasLacksThePair", Entry::OtherPairs, Entry::NoFtdiSio, {Kind::DoesNotTake}},
        FilesCase{
            "ABuiltInDriverListsThePair", Entry::NoFtdiSio, Entry::ListsThePair, {Kind::Takes}},
        FilesCase{"OnlyTheBuiltInListIsThereAndHasThePair",
                  Entry::Absent,
                  Entry::ListsThePair,
                  {Kind::Takes}},
        FilesCase{"OnlyTheBuiltInListIsThereAndLacksThePair",
                  Entry::Absent,
                  Entry::OtherPairs,
                  {Kind::DoesNotTake}},
        FilesCase{"OnlyTheBuiltInListIsThereWithoutFtdiSio",
                  Entry::Absent,
                  Entry::NoFtdiSio,
                  {Kind::NoSuchFile}},
        FilesCase{"AKernelWithoutFtdiSio",
                  Entry::NoFtdiSio,
                  Entry::NoFtdiSio,
                  {Kind::DoesNotTake, false}},
        FilesCase{"NeitherFile", Entry::Absent, Entry::Absent, {Kind::NoSuchFile}},
        FilesCase{"ModulesAliasIsAFolder",
                  Entry::Folder,
                  Entry::NoFtdiSio,
                  {Kind::Unreadable, true, kModulesAlias, EISDIR}},
        FilesCase{"ModulesAliasMayNotBeRead",
                  Entry::NoPermission,
                  Entry::NoFtdiSio,
                  {Kind::Unreadable, true, kModulesAlias, EACCES}},
        FilesCase{"ModulesAliasIsAFifo",
                  Entry::Fifo,
                  Entry::Absent,
                  {Kind::Unreadable, true, kModulesAlias, EINVAL}},
        FilesCase{"ModulesAliasIsTooLarge",
                  Entry::TooLarge,
                  Entry::Absent,
                  {Kind::Unreadable, true, kModulesAlias, EFBIG}},
        FilesCase{"TheBuiltInListMayNotBeRead",
                  Entry::OtherPairs,
                  Entry::NoPermission,
                  {Kind::Unreadable, true, kModulesBuiltinAlias, EACCES}},
        FilesCase{"AnUnreadableFileDoesNotHideAPairTheOtherLists",
                  Entry::Folder,
                  Entry::ListsThePair,
                  {Kind::Takes}}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a file below a regular file fails with ENOTDIR, not ENOENT. The answer must treat both
// alike, as a file that is not there.
TEST(ModulesFolderPath, NotAFolderIsNoSuchFile) {
    test::TempDir dir;
    std::ofstream(dir / "6.1.0-18-amd64") << "a file where the folder would be\n";
    const KernelTakes answer =
        ftdiSioTakes(dir / "6.1.0-18-amd64", ftdiChipInterfaces({0x0403, 0x6001}, 0x0600, 1));
    ASSERT_TRUE(std::holds_alternative<CannotTell>(answer));
    EXPECT_EQ(std::get<CannotTell>(answer).reason, CannotTell::Reason::NoSuchFile);
}

} // namespace
} // namespace rarizoz::driver
