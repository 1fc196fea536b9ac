// A fault at every control transfer of a click on a row and of a change, in turn: a stalled
// transfer, and separately the chip leaving the bus at that transfer. The transfers are
// counted on a fault-free run first, so the matrix follows the code. Each case must end in
// bounded time, report what failed, never claim a change the chip does not hold, and leave
// the chip with the image it had or exactly the intended one; a chip that left in the middle
// of the write may hold neither, and then the user must have been told the write failed.
//
// The cases run in worker processes of this binary, each with its own emulated bus; the test
// hands out the jobs, gathers every case's outcome and prints one summary line.
#include "tests/integration/window/window_fixture.hpp"

#include "device/D2XXUnit.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace rarizoz::window::test {
namespace {

using emulator::Request;

enum class Phase { RowClick, Change };
enum class Fault { Stall, Unplug };

const char* phaseName(Phase phase) {
    return phase == Phase::RowClick ? "click" : "change";
}

const char* faultName(Fault fault) {
    return fault == Fault::Stall ? "stall" : "unplug";
}

// What a case ended in.
enum class Outcome {
    ClickReported, // an error dialog; nothing written
    ClickAbsorbed, // no dialog, and the click read what a fault-free one reads
    Unchanged,     // the chip holds its image; the failure was reported
    Done,          // the chip holds the new image; the done dialog
    NewButFailed,  // the chip holds the new image; the user was told it failed
    HalfWritten,   // neither image: the chip left mid-write, and the user was told so
};

constexpr Outcome kOutcomes[] = {Outcome::ClickReported, Outcome::ClickAbsorbed,
                                 Outcome::Unchanged,     Outcome::Done,
                                 Outcome::NewButFailed,  Outcome::HalfWritten};

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::ClickReported:
        return "click-reported";
    case Outcome::ClickAbsorbed:
        return "click-absorbed";
    case Outcome::Unchanged:
        return "unchanged-reported";
    case Outcome::Done:
        return "new-done";
    case Outcome::NewButFailed:
        return "new-reported-failed";
    case Outcome::HalfWritten:
        return "half-written-reported";
    }
    return "?";
}

// What the summary says of each outcome.
const char* outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::ClickReported:
        return "clicks reported";
    case Outcome::ClickAbsorbed:
        return "clicks unaffected";
    case Outcome::Unchanged:
        return "changes reported with the image kept";
    case Outcome::Done:
        return "changes done and verified";
    case Outcome::NewButFailed:
        return "changes written but reported failed";
    case Outcome::HalfWritten:
        return "half-written by an unplug and reported";
    }
    return "?";
}

// One worker's share: the cases k = shard + 1, shard + 1 + shards, ... of one chip model
// (an index into allModels()), phase and fault.
struct Job {
    std::size_t model;
    Phase phase;
    Fault fault;
    unsigned shard;
    unsigned shards;
};

std::string jobText(const Job& job) {
    std::ostringstream text;
    text << job.model << ' ' << phaseName(job.phase) << ' ' << faultName(job.fault) << ' '
         << job.shard << ' ' << job.shards;
    return text.str();
}

std::optional<Job> parseJob(const std::string& text) {
    std::istringstream in(text);
    std::string phase, fault;
    Job job{};
    if (!(in >> job.model >> phase >> fault >> job.shard >> job.shards) || job.shards == 0 ||
        job.model >= emulator::test::allModels().size()) {
        return std::nullopt;
    }
    job.phase = phase == "click" ? Phase::RowClick : Phase::Change;
    job.fault = fault == "stall" ? Fault::Stall : Fault::Unplug;
    return job;
}

constexpr const char* kJobVariable = "RARIZOZ_FAULT_JOB";
constexpr const char* kWorkerFilter = "--gtest_filter=FaultMatrixWorker.DISABLED_Job";

// A case that has not ended after this long hangs: its name is printed and the worker stops.
constexpr std::chrono::seconds kCaseBound{60};

class Watchdog {
public:
    explicit Watchdog(std::string name) : name_(std::move(name)), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (!ended_.wait_for(lock, kCaseBound, [this] { return done_; })) {
            std::fprintf(stdout, "HUNG %s: not ended after %lld s\n", name_.c_str(),
                         static_cast<long long>(kCaseBound.count()));
            std::fflush(stdout);
            std::_Exit(3);
        }
    }

    std::string name_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// What one run of a phase left.
struct PhaseRun {
    std::vector<SeenDialog> dialogs;
    Bytes after;
    unsigned transfers = 0;
    unsigned writes = 0;
    bool selected = false;
    std::uint16_t recordVendorId = 0;
    std::uint16_t recordProductId = 0;
    QString vid;
    QString pid;
};

bool anyError(const std::vector<SeenDialog>& dialogs) {
    return std::any_of(dialogs.begin(), dialogs.end(), isError);
}

bool anyDone(const std::vector<SeenDialog>& dialogs) {
    return std::any_of(dialogs.begin(), dialogs.end(), isDone);
}

const QString kProgramLabel = QStringLiteral("FT_EE_Program");
// The write's status when the original could not be verified back.
const QString kMayBeHalfWritten = QStringLiteral("FT_EE_Program - Failed to write...");

class FaultMatrixWorker : public WindowTest {
protected:
    void SetUp() override {
        const char* text = std::getenv(kJobVariable);
        if (text == nullptr) {
            GTEST_SKIP() << "a worker of FaultMatrix.EveryTransferOfAClickAndAChange";
        }
        const std::optional<Job> job = parseJob(text);
        ASSERT_TRUE(job) << "cannot read the job " << text;
        job_ = *job;
        model_ = emulator::test::allModels()[job_.model];
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        original_ = emulator::buildImage(
            model_, ChipIdentity{0x1209, 0x0001, "Maker", "Fault Widget", "FM000001"});
        intended_ = withFtdiIds(model_, original_);
    }

    std::string caseName(unsigned k, unsigned of) const {
        std::ostringstream name;
        name << emulator::modelName(model_) << ' ' << phaseName(job_.phase) << ' '
             << faultName(job_.fault) << " at transfer " << k << " of " << of;
        return name.str();
    }

    // A fresh chip and a fresh window for each case; k = 0 runs without a fault.
    PhaseRun runCase(unsigned k, unsigned of) {
        closeWindow();
        if (chip_ != nullptr) {
            bus_->unplug(*chip_);
        }
        chip_ = &plugImage(model_, original_, "case-" + std::to_string(++cases_) + ".img");
        openWindow();
        PhaseRun result;
        if (job_.phase == Phase::Change) {
            const std::vector<SeenDialog> click = clickRow(0);
            EXPECT_TRUE(click.empty())
                << caseName(k, of) << ": the click before the change " << describe(click);
        }
        chip_->resetCounters();
        if (job_.fault == Fault::Stall) {
            chip_->failTransferAt(k);
        } else {
            chip_->unplugAtTransfer(k);
        }
        {
            const Watchdog watchdog(caseName(k, of));
            result.dialogs = job_.phase == Phase::RowClick
                                 ? clickRow(0)
                                 : pressChange({Answer::click(QStringLiteral("&Ja"))});
        }
        chip_->failTransferAt(0);
        chip_->unplugAtTransfer(0);
        result.transfers = chip_->transferCount();
        result.writes = chip_->transferCount(Request::WriteEeprom);
        result.after = chip_->eeprom();
        result.selected = Unit1::DeviceSelected;
        result.recordVendorId = D2XXUnit::EEProgramData.VendorId;
        result.recordProductId = D2XXUnit::EEProgramData.ProductId;
        result.vid = form().vid->text();
        result.pid = form().pid->text();
        return result;
    }

    Outcome judgeClick(const std::string& name, const PhaseRun& run, const PhaseRun& clean) {
        EXPECT_EQ(run.writes, 0u) << name;
        EXPECT_EQ(run.after, original_) << name;
        if (anyError(run.dialogs)) {
            // Whatever stays selected holds this chip's record.
            if (run.selected) {
                EXPECT_EQ(run.recordVendorId, 0x1209) << name;
                EXPECT_EQ(run.recordProductId, 0x0001) << name;
                EXPECT_EQ(run.vid, clean.vid) << name;
            }
            return Outcome::ClickReported;
        }
        EXPECT_TRUE(run.dialogs.empty()) << name << ": " << describe(run.dialogs);
        EXPECT_EQ(run.selected, clean.selected) << name << ": a fault went unreported";
        EXPECT_EQ(run.vid, clean.vid) << name;
        EXPECT_EQ(run.pid, clean.pid) << name;
        return Outcome::ClickAbsorbed;
    }

    Outcome judgeChange(const std::string& name, const PhaseRun& run) {
        const std::string seen = describe(run.dialogs);
        const bool done = anyDone(run.dialogs);
        const bool error = anyError(run.dialogs);
        if (done) {
            EXPECT_EQ(run.after, intended_) << name << ": the done dialog over " << seen;
        }
        // Every failed write but the one that says so leaves the chip as it was found.
        for (const SeenDialog& dialog : run.dialogs) {
            if (isError(dialog) && dialog.message.startsWith(kProgramLabel) &&
                dialog.message != kMayBeHalfWritten) {
                EXPECT_EQ(run.after, original_) << name << ": " << seen;
            }
        }
        if (run.after == original_) {
            EXPECT_TRUE(error) << name << ": nothing written and nothing reported: " << seen;
            EXPECT_FALSE(done) << name;
            return Outcome::Unchanged;
        }
        if (run.after == intended_) {
            EXPECT_TRUE(done || error) << name << ": " << seen;
            return done ? Outcome::Done : Outcome::NewButFailed;
        }
        EXPECT_EQ(job_.fault, Fault::Unplug) << name << ": a chip on the bus left half-written";
        const bool told =
            std::any_of(run.dialogs.begin(), run.dialogs.end(), [](const SeenDialog& d) {
                return isError(d) && d.message == kMayBeHalfWritten;
            });
        EXPECT_TRUE(told) << name << ": half-written without being told: " << seen;
        std::printf("HALF-WRITTEN %s: told \"%s\"\n", name.c_str(),
                    kMayBeHalfWritten.toStdString().c_str());
        return Outcome::HalfWritten;
    }

    Job job_{};
    ChipModel model_ = ChipType::FT232R;
    Bytes original_;
    Bytes intended_;
    Chip* chip_ = nullptr;
    int cases_ = 0;
};

TEST_F(FaultMatrixWorker, DISABLED_Job) {
    const PhaseRun clean = runCase(0, 0);
    const unsigned transfers = clean.transfers;
    ASSERT_GT(transfers, 0u);
    if (job_.phase == Phase::RowClick) {
        ASSERT_TRUE(clean.dialogs.empty()) << describe(clean.dialogs);
        ASSERT_TRUE(clean.selected);
    } else if (writeRefused(model_)) {
        ASSERT_EQ(clean.after, original_) << describe(clean.dialogs);
        ASSERT_TRUE(anyError(clean.dialogs)) << describe(clean.dialogs);
    } else {
        ASSERT_EQ(clean.after, intended_) << describe(clean.dialogs);
        ASSERT_TRUE(anyDone(clean.dialogs));
    }
    for (unsigned k = job_.shard + 1; k <= transfers; k += job_.shards) {
        const std::string name = caseName(k, transfers);
        const PhaseRun faulty = runCase(k, transfers);
        const Outcome outcome = job_.phase == Phase::RowClick ? judgeClick(name, faulty, clean)
                                                              : judgeChange(name, faulty);
        std::printf("CASE %s: %s\n", name.c_str(), outcomeName(outcome));
        std::fflush(stdout);
    }
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The cores this process may run on: a CI runner or taskset may give it fewer than the
// machine has, which is what std::thread::hardware_concurrency() counts.
unsigned usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned workerCount() {
    if (const char* wanted = std::getenv("RARIZOZ_FAULT_WORKERS")) {
        return std::max(1, std::atoi(wanted));
    }
    // A case keeps its core busy; one worker more covers the gaps while a worker starts.
    return std::clamp(usableCores() + 1, 2u, 16u);
}

std::string lastLines(const std::string& text, std::size_t count) {
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= count && at != std::string::npos && at > 0; ++n) {
        at = text.rfind('\n', at - 1);
    }
    if (at == std::string::npos || at == 0) {
        return text;
    }
    return text.substr(at + 1);
}

// "FT232R change unplug at transfer 140 of 262: told ..." lines as one line per kind of
// case with the transfers in ranges: "FT232R change unplug at transfers 137-200 of 262".
std::vector<std::string> namedRanges(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<unsigned>> transfers;
    for (const std::string& name : names) {
        const std::size_t at = name.find(" at transfer ");
        const std::size_t of = name.find(" of ", at);
        if (at == std::string::npos || of == std::string::npos) {
            continue;
        }
        const std::string kind =
            name.substr(0, at) + " at transfers %s" + name.substr(of, name.find(':', of) - of);
        transfers[kind].push_back(
            static_cast<unsigned>(std::stoul(name.substr(at + 13, of - at - 13))));
    }
    std::vector<std::string> lines;
    for (auto& [kind, ks] : transfers) {
        std::sort(ks.begin(), ks.end());
        std::string ranges;
        for (std::size_t i = 0; i < ks.size();) {
            std::size_t j = i;
            while (j + 1 < ks.size() && ks[j + 1] == ks[j] + 1) {
                ++j;
            }
            ranges += (ranges.empty() ? "" : ", ") + std::to_string(ks[i]) +
                      (j > i ? "-" + std::to_string(ks[j]) : "");
            i = j + 1;
        }
        const std::size_t mark = kind.find("%s");
        lines.push_back(kind.substr(0, mark) + ranges + kind.substr(mark + 2) + " (" +
                        std::to_string(ks.size()) + " cases)");
    }
    return lines;
}

TEST(FaultMatrix, EveryTransferOfAClickAndAChange) {
    std::vector<Job> jobs;
    const std::vector<ChipModel> models = emulator::test::allModels();
    std::size_t modelsRun = 0;
    for (std::size_t model = 0; model < models.size(); ++model) {
#ifdef RARIZOZ_FAULT_MATRIX_ONE_PART_PER_TYPE
        // The sanitizer build looks for memory errors, not for each part's own outcome,
        // which the normal build's full matrix already proves: one part per chip type.
        if (model > 0 && models[model - 1].type == models[model].type) {
            continue;
        }
#endif
        ++modelsRun;
        for (const Phase phase : {Phase::RowClick, Phase::Change}) {
            for (const Fault fault : {Fault::Stall, Fault::Unplug}) {
                // A change has three times the transfers of a click and slower cases.
                const unsigned shards = phase == Phase::Change ? 4 : 1;
                for (unsigned shard = 0; shard < shards; ++shard) {
                    jobs.push_back({model, phase, fault, shard, shards});
                }
            }
        }
    }

    const std::string self = selfPath();
    std::vector<emulator::test::ProcessResult> results(jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::min<std::size_t>(workerCount(), jobs.size()); ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                // The worker makes its own bus: it must not find this process's.
                results[i] = emulator::test::runProcessWithEnv(
                    {self, kWorkerFilter, "--gtest_also_run_disabled_tests"},
                    {{kJobVariable, jobText(jobs[i])}, {"UMOCKDEV_DIR", std::nullopt}});
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    std::map<Outcome, unsigned> counts;
    unsigned cases = 0;
    std::vector<std::string> halfWritten;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const emulator::test::ProcessResult& result = results[i];
        std::istringstream lines(result.out);
        unsigned jobCases = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("HALF-WRITTEN ", 0) == 0) {
                halfWritten.push_back(line.substr(13));
            }
            if (line.rfind("CASE ", 0) != 0) {
                continue;
            }
            ++jobCases;
            const std::string outcome = line.substr(line.rfind(": ") + 2);
            for (const Outcome known : kOutcomes) {
                if (outcome == outcomeName(known)) {
                    ++counts[known];
                }
            }
        }
        cases += jobCases;
        EXPECT_EQ(result.status, 0) << "job " << jobText(jobs[i]) << ":\n"
                                    << lastLines(result.out, 60) << lastLines(result.err, 20);
        EXPECT_GT(jobCases, 0u) << "job " << jobText(jobs[i]) << " ran no case:\n"
                                << lastLines(result.out, 20) << lastLines(result.err, 20);
    }

    for (const std::string& cases : namedRanges(halfWritten)) {
        std::printf("fault matrix: half-written and reported: %s\n", cases.c_str());
    }
    std::ostringstream summary;
    summary << "fault matrix: " << cases << " cases over " << modelsRun << " chip models:";
    for (const Outcome outcome : kOutcomes) {
        summary << ' ' << counts[outcome] << ' ' << outcomeText(outcome)
                << (outcome == kOutcomes[std::size(kOutcomes) - 1] ? "" : ",");
    }
    std::printf("%s\n", summary.str().c_str());
    std::fflush(stdout);
}

} // namespace
} // namespace rarizoz::window::test
