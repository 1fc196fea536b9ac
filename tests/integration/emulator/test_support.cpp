#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace rarizoz::emulator::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rarizoz-emu.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
                         const std::function<void(int pid)>& whileRunning) {
    return runProcessWithEnv(argv, {{"LD_PRELOAD", std::nullopt}, {"UMOCKDEV_DIR", std::nullopt}},
                             whileRunning);
}

ProcessResult runProcessWithEnv(const std::vector<std::string>& argv, const EnvChanges& changes,
                                const std::function<void(int pid)>& whileRunning) {
    TempDir output;
    const auto outFile = output / "stdout";
    const auto errFile = output / "stderr";

    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool changed =
            std::any_of(changes.begin(), changes.end(), [text](const auto& change) {
                return text.rfind(change.first + "=", 0) == 0;
            });
        if (!changed) {
            env.emplace_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            env.push_back(name + "=" + *value);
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
