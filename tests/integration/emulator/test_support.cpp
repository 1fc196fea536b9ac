#include "tests/integration/emulator/test_support.hpp"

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
    return runProcessWithEnv(argv, {{"LD_PRELOAD", std::nullopt}, {"UMOCKDEV_DIR", std::nullopt}},
                             whileRunning, input);
}

ProcessResult runProcessWithEnv(const std::vector<std::string>& argv, const EnvChanges& changes,
                                const std::function<void(int pid)>& whileRunning,
                                const std::string& input) {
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

ChipIdentity ftdiPairIdentity(ChipType type, const std::string& serial) {
    ChipIdentity identity = sampleIdentity(serial);
    const ChipIdentity factory = defaultIdentity(type);
    identity.vendorId = factory.vendorId;
    identity.productId = factory.productId;
    return identity;
}

std::string interfaceSysfsPath(const Chip& chip, int interface) {
    const std::string device = chip.sysfsPath();
    return device + "/" + device.substr(device.rfind('/') + 1) + ":1." + std::to_string(interface);
}

void writeDriverFile(const Bus& bus, DriverIdFile file, const std::string& text) {
    const std::string path = bus.rootDirectory() + std::string(driverIdFilePath(file));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

std::vector<ChipModel> allModels() {
    std::vector<ChipModel> models;
    for (const auto type :
         {ChipType::FT232R, ChipType::FT232BM, ChipType::FT2232C, ChipType::FT2232H,
          ChipType::FT4232H, ChipType::FT232H, ChipType::FT230X, ChipType::FT240X}) {
        for (const auto part :
             {EepromPart::Internal, EepromPart::C46, EepromPart::C56, EepromPart::C66}) {
            if (partFits(type, part)) {
                models.emplace_back(type, part);
            }
        }
    }
    return models;
}

std::vector<ChipModel> newerFamilyModels() {
    return {withRelease(ChipModel(ChipType::FT2232H, EepromPart::C56), 0x3600),
            withRelease(ChipModel(ChipType::FT4232H, EepromPart::C46), 0x3600),
            withRelease(ChipModel(ChipType::FT232H, EepromPart::C66), 0x3300)};
}

// FT232BM and FT2232C configure themselves from the first 64 words of any
// part; the H families from 64 words of a 93C46, else from 128. The FT-X
// keeps its user area, words 0x12..0x3F, out of the checksum. libftdi1 sizes
// what it reads by whether the upper 64 words repeat the lower ones.
const std::vector<ModelFacts>& modelFacts() {
    constexpr auto C46 = EepromPart::C46;
    constexpr auto C56 = EepromPart::C56;
    constexpr auto C66 = EepromPart::C66;
    static const std::vector<ModelFacts> facts{
        {ChipModel(ChipType::FT232R), 128, 128, 0x7E, 0, 0, 48, 128},
        {ChipModel(ChipType::FT232BM, C46), 128, 128, 0x7E, 0, 0, 48, 128},
        {ChipModel(ChipType::FT232BM, C56), 256, 128, 0x7E, 0, 0, 48, 256},
        {ChipModel(ChipType::FT232BM, C66), 512, 128, 0x7E, 0, 0, 48, 256},
        {ChipModel(ChipType::FT2232C, C46), 128, 128, 0x7E, 0, 0, 48, 128},
        {ChipModel(ChipType::FT2232C, C56), 256, 128, 0x7E, 0, 0, 48, 256},
        {ChipModel(ChipType::FT2232C, C66), 512, 128, 0x7E, 0, 0, 48, 256},
        {ChipModel(ChipType::FT2232H, C46), 128, 128, 0x7E, 0, 0, 47, 128},
        {ChipModel(ChipType::FT2232H, C56), 256, 256, 0xFE, 0, 0, 47, 256},
        {ChipModel(ChipType::FT2232H, C66), 512, 256, 0xFE, 0, 0, 47, 256},
        {ChipModel(ChipType::FT4232H, C46), 128, 128, 0x7E, 0, 0, 47, 128},
        {ChipModel(ChipType::FT4232H, C56), 256, 256, 0xFE, 0, 0, 47, 256},
        {ChipModel(ChipType::FT4232H, C66), 512, 256, 0xFE, 0, 0, 47, 256},
        {ChipModel(ChipType::FT232H, C46), 128, 128, 0x7E, 0, 0, 44, 128},
        {ChipModel(ChipType::FT232H, C56), 256, 256, 0xFE, 0, 0, 44, 256},
        {ChipModel(ChipType::FT232H, C66), 512, 256, 0xFE, 0, 0, 44, 256},
        {ChipModel(ChipType::FT230X), 2048, 256, 0xFE, 0x12, 0x40, 44, 256},
        {ChipModel(ChipType::FT240X), 2048, 256, 0xFE, 0x12, 0x40, 44, 256},
    };
    return facts;
}

std::string testName(const ChipModel& model) {
    std::string name = modelName(model);
    std::replace(name.begin(), name.end(), ':', '_');
    std::replace(name.begin(), name.end(), '@', '_');
    return name;
}

} // namespace rarizoz::emulator::test
