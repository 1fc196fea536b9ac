// The rule files in a rules folder: written whole or not at all, and only ours taken away.
#include "driver/bind_rule.hpp"
#include "driver/rule_files.hpp"
#include "tests/support/temp_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rarizoz::driver {
namespace {

namespace fs = std::filesystem;

constexpr UsbPair kPair{0x1209, 0x0001};

// A file that cannot be opened gives an empty string, not an error. Comparing with a text that is
// not empty therefore also shows that the file is there.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bare names, so that a test can state the folder's whole content and notice a leftover temporary
// file.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::path& file : test::filesIn(folder)) {
        found.push_back(file.filename().string());
    }
    return found;
}

class RuleFiles : public testing::Test {
protected:
    fs::path folder() const { return dir_.path(); }
    // The file name is derived from the pair, so each pair has its own rule file and a wrong pair
    // inside it can be told.
    fs::path rule() const { return dir_ / bindRuleFileName(kPair); }
    void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    test::TempDir dir_;
};

// Walks one rule through its life: Missing, installed and Ours, removed and Missing again. Both
// installRule and removeRule return an error or nothing, so ASSERT_FALSE means success.
TEST_F(RuleFiles, AnInstalledRuleIsOursReadableByAllAndAlone) {
    EXPECT_EQ(lookAtRule(folder(), kPair).state, RuleState::Missing);
    ASSERT_FALSE(installRule(folder(), kPair));
    EXPECT_EQ(names(folder()), std::vector<std::string>{bindRuleFileName(kPair)})
        << "no temporary file is left";
    EXPECT_EQ(contents(rule()), bindRuleText(kPair));
    struct stat status {};
    ASSERT_EQ(::stat(rule().c_str(), &status), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. The
    // mode must be exactly 0644: a temporary file's usual 0600 carried over to the final name
    // would fail here.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const RuleLook look = lookAtRule(folder(), kPair);
    EXPECT_EQ(look.state, RuleState::Ours);
    EXPECT_EQ(look.path, rule());

    ASSERT_FALSE(removeRule(folder(), kPair));
    EXPECT_TRUE(names(folder()).empty());
    EXPECT_EQ(lookAtRule(folder(), kPair).state, RuleState::Missing);
}

TEST_F(RuleFiles, AFileOfOurNameThatIsNotOursIsForeignAndStays) {
    write(rule(), "SUBSYSTEM==\"usb\", RUN+=\"/usr/local/bin/the-admins-own\"\n");
    EXPECT_EQ(lookAtRule(folder(), kPair).state, RuleState::Foreign);
    const std::optional<RuleFileError> error = installRule(folder(), kPair);
    ASSERT_TRUE(error);
    // The failure comes at the step that gives the file its final name, with EEXIST: placing must
    // never replace what is there. The checks below show the foreign text untouched and the
    // temporary file gone.
    EXPECT_EQ(error->step, RuleFileError::Step::Place);
    EXPECT_EQ(error->error, EEXIST);
    EXPECT_EQ(contents(rule()), "SUBSYSTEM==\"usb\", RUN+=\"/usr/local/bin/the-admins-own\"\n");
    EXPECT_EQ(names(folder()), std::vector<std::string>{bindRuleFileName(kPair)});
}

TEST_F(RuleFiles, OurMarkerForAnotherPairOrALinkIsForeign) {
    // A well-formed rule, but for pair 1209:0002 in the file named for 1209:0001. The marker alone
    // does not make a file ours.
    write(rule(), bindRuleText({0x1209, 0x0002}));
    EXPECT_EQ(lookAtRule(folder(), kPair).state, RuleState::Foreign);
    // create_symlink fails if the name is taken, so the first file has to go.
    fs::remove(rule());
    // The link's target holds exactly the right text, so being a link is all that can make the
    // rule foreign.
    write(dir_ / "elsewhere.rules", bindRuleText(kPair));
    fs::create_symlink(dir_ / "elsewhere.rules", rule());
    EXPECT_EQ(lookAtRule(folder(), kPair).state, RuleState::Foreign);
}

TEST_F(RuleFiles, AFolderThatCannotTakeTheRuleLeavesNothing) {
    const fs::path missing = dir_ / "no-such-folder";
    std::optional<RuleFileError> error = installRule(missing, kPair);
    ASSERT_TRUE(error);
    // Fails at the first step already, as the folder is not created on demand.
    EXPECT_EQ(error->step, RuleFileError::Step::Create);
    EXPECT_EQ(error->error, ENOENT);

    // Root may write anywhere; a file where the folder should be refuses everyone.
    const fs::path notAFolder = dir_ / "rules.d";
    write(notAFolder, "");
    error = installRule(notAFolder, kPair);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, ENOTDIR);
    // Covers both attempts: the missing folder was not made, and no temporary file was left beside
    // rules.d.
    EXPECT_EQ(names(folder()), std::vector<std::string>{"rules.d"});
}

// A rule that is already gone is reported as ENOENT and not passed off as a success, so the caller
// can tell the two apart.
TEST_F(RuleFiles, RemovingARuleThatIsGoneSaysSo) {
    const std::optional<RuleFileError> error = removeRule(folder(), kPair);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->step, RuleFileError::Step::Remove);
    EXPECT_EQ(error->error, ENOENT);
}

} // namespace
} // namespace rarizoz::driver
