#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace rarizoz::emulator::test {

void EmulatedBusTest::SetUp() {
    bus_ = std::make_unique<Bus>();
    if (!Bus::preloadActive()) {
        GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0 (run it through ctest)";
    }
}

void EmulatedBusTest::TearDown() {
    bus_.reset();
}

Chip& EmulatedBusTest::plugImage(ChipType type, const std::vector<std::uint8_t>& image,
                                 const std::string& name) {
    const auto file = dir_ / name;
    writeFile(file, image);
    return bus_->plug(type, file);
}

namespace {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::function<void(int pid)>& whileRunning,
                         const std::string& input) {
    TempDir output;
    const auto outFile = output / "stdout";
    const auto errFile = output / "stderr";

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("UMOCKDEV_DIR=", 0) != 0) {
            env.emplace_back(text);
        }
    }
    std::vector<char*> envPointers;
    for (auto& entry : env) {
        envPointers.push_back(entry.data());
    }
    envPointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argPointers;
    for (auto& arg : args) {
        argPointers.push_back(arg.data());
    }
    argPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                                   envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (error != 0) {
        result.err = "cannot start " + argv.front();
        return result;
    }
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    return result;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0F]);
    }
    return out;
}

ChipIdentity sampleIdentity(const std::string& serial) {
    return ChipIdentity{0x1209, 0x0001, "VIR Labs", "Rarizoz Test Adapter", serial};
}

} // namespace rarizoz::emulator::test
