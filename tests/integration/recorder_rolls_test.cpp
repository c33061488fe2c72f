// The built RECORDER through many rolls of the host's transport in one activation, in real-time
// mode: every frame given while capturing is in exactly one take file, in order; no take file is
// left empty; files that were in the folder stay as they were; a start that finds the
// destination folder gone records nothing and says so, and later starts record again.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include "bundle_test_support.h"
#include "kestravel/imodulereport.h"
#include "kestravel_host/block_runner.h"
#include "kestravel_host/module_state.h"
#include "kestravel_host/utf.h"
#include "kestravel_host/wav.h"

namespace kestravel::plugins::testing_support {
namespace {

using namespace Steinberg;
namespace fs = std::filesystem;

constexpr Vst::ParamID kTailSilenceParam = 400;
constexpr Vst::ParamID kMaximumTailParam = 401;
constexpr double kRate = 48000.0;
const std::string kArmed = "Armed and ready";
const std::string kNoTakeFile = "No take file could be made; check the destination folder";
const std::string kStartMissed = "Start not recorded: no take file could be made; check the destination folder";

// A loud frame names its own clock position: channel 0 holds the low 16 bits, channel 1 the rest
// above 0.5. Every sample is exact in float and far above the tail's silence threshold.
float pattern(std::uint64_t clock, std::uint32_t channel)
{
    return channel == 0 ? static_cast<float>(clock & 0xFFFF) / 65536.0f
                        : 0.5f + static_cast<float>(clock >> 16) / 65536.0f;
}

// The tail lengths the module derives from its normalized settings, in frames.
std::uint64_t tailFrames(double normalized, double range)
{
    return static_cast<std::uint64_t>(kRate * std::max(normalized * range, 0.01));
}

template <class Ready>
bool waitFor(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!ready())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::vector<char> fileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> folderNames(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(pathToUtf8(e.path().filename()));
    return names;
}

// One block of the host: its transport, whether the input is loud (the pattern) or silent, and
// whether a start in it is expected to find no take file.
struct Step
{
    bool playing;
    bool loud;
    bool startMissed = false;
};

// What the take files must hold: a take per recorded start, from that sample until the next
// start, or the tail's end (a run of silence, or the maximum tail), or the end of processing.
class CaptureModel
{
public:
    struct Take
    {
        std::string name;
        std::uint64_t first = 0;
        std::uint64_t frames = 0;
    };

    CaptureModel(std::uint64_t silenceRun, std::uint64_t maxTail, std::set<std::string> taken)
        : silenceRun_(silenceRun), maxTail_(maxTail), taken_(std::move(taken))
    {
    }

    // The name the next recorded start takes: the chosen file, then the first free numbered one.
    std::string nextName() const
    {
        if (!taken_.count("song.wav"))
            return "song.wav";
        for (int n = 1;; ++n)
        {
            const std::string name = "song-take" + std::to_string(n) + ".wav";
            if (!taken_.count(name))
                return name;
        }
    }

    void block(std::uint64_t from, std::int32_t frames, const Step& step)
    {
        if (step.playing && !playing_)
        {
            capturing_ = false; // a take still in its tail ends right here
            if (!step.startMissed)
            {
                takes_.push_back({nextName(), from, 0});
                taken_.insert(takes_.back().name);
                capturing_ = true;
                tailFrom_.reset();
                silent_ = 0;
            }
        }
        else if (!step.playing && playing_)
        {
            tailFrom_ = from;
        }
        playing_ = step.playing;
        for (std::uint64_t g = from; capturing_ && g < from + static_cast<std::uint64_t>(frames); ++g)
        {
            if (tailFrom_ && g >= *tailFrom_)
            {
                silent_ = step.loud ? 0 : silent_ + 1;
                if (silent_ >= silenceRun_ || g - *tailFrom_ >= maxTail_)
                {
                    capturing_ = false; // this frame is not recorded
                    break;
                }
            }
            ++takes_.back().frames;
        }
    }

    bool capturing() const { return capturing_; }
    const std::vector<Take>& takes() const { return takes_; }

private:
    const std::uint64_t silenceRun_;
    const std::uint64_t maxTail_;
    std::set<std::string> taken_;
    std::vector<Take> takes_;
    bool playing_ = false;
    bool capturing_ = false;
    std::optional<std::uint64_t> tailFrom_;
    std::uint64_t silent_ = 0;
};

// A DAW's side: the RECORDER armed on <folder>/song.wav through its saved state, then blocks in
// real-time mode. Before a start it gives the writer the time a real-time host's blocks would:
// until the last take is on disk and the next take's file is ready.
class RollHost
{
public:
    RollHost(const fs::path& folder, std::int32_t block, double silenceSetting, double maxTailSetting,
             std::set<std::string> taken)
        : folder_(folder), block_(block), silenceSetting_(silenceSetting), maxTailSetting_(maxTailSetting),
          loaded_(loadKind(kindByCode(6))), model_(tailFrames(silenceSetting, 10.0), tailFrames(maxTailSetting, 3600.0),
                                                   std::move(taken))
    {
        Vst::IEditController* controller = loaded_.plugin->controller();
        controller->setParamNormalized(kTailSilenceParam, silenceSetting_);
        controller->setParamNormalized(kMaximumTailParam, maxTailSetting_);
        setModuleFile(*loaded_.plugin, folder_ / "song.wav");
        ProcessConfig config;
        config.sampleRate = kRate;
        config.maxBlock = block_;
        config.processMode = Vst::kRealtime;
        runner_ = std::make_unique<BlockRunner>(*loaded_.plugin, config);
        runner_->start();
        runner_->inputChanges().add(kTailSilenceParam, 0, silenceSetting_);
        runner_->inputChanges().add(kMaximumTailParam, 0, maxTailSetting_);
    }

    std::string status() const
    {
        auto report = queryRef<IModuleReport>(loaded_.plugin->component());
        char8 text[1024] = {};
        if (!report || report->getStatusText(text, sizeof text) != kResultOk)
            return {};
        return text;
    }

    // hook runs before each block with its index (a folder moved away, a status awaited).
    void run(const std::vector<Step>& steps, const std::function<void(std::size_t)>& hook = {})
    {
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            if (hook)
                hook(i);
            if (::testing::Test::HasFatalFailure())
                return;
            const bool startNext = i + 1 < steps.size() && steps[i + 1].playing && !steps[i].playing &&
                                   !steps[i + 1].startMissed && !model_.takes().empty();
            if (startNext)
            {
                const std::string next = model_.nextName();
                ASSERT_TRUE(waitFor([&] { return fs::exists(folder_ / next); }))
                    << "block " << i << ": " << next << " never prepared; " << status();
            }
            processBlock(steps[i]);
            if (startNext)
            {
                ASSERT_NO_FATAL_FAILURE(awaitWriter(i));
            }
        }
    }

    // Processing off and the module inactive: the files are complete.
    void finish() { runner_->stop(); }

    // Every take file holds its take's frames, in order, and nothing else.
    void expectTakesOnDisk() const
    {
        for (const CaptureModel::Take& take : model_.takes())
        {
            SCOPED_TRACE(take.name);
            ASSERT_GT(take.frames, 0u);
            const WavAudio wav = readWav(folder_ / take.name);
            ASSERT_EQ(wav.channels, 2u);
            ASSERT_EQ(wav.frames(), take.frames) << "first frame " << take.first;
            for (std::size_t f = 0; f < wav.frames(); ++f)
            {
                const std::uint64_t g = take.first + f;
                const bool loud = loudFlags_[static_cast<std::size_t>(g / static_cast<std::uint64_t>(block_))];
                for (std::uint32_t c = 0; c < 2; ++c)
                    ASSERT_EQ(wav.at(f, c), loud ? pattern(g, c) : 0.0f)
                        << "clock " << g << " (frame " << f << "), channel " << c;
            }
        }
    }

    const CaptureModel& model() const { return model_; }
    PluginInstance& plugin() const { return *loaded_.plugin; }

private:
    void processBlock(const Step& step)
    {
        const auto from = static_cast<std::uint64_t>(runner_->continuousTime());
        for (std::int32_t c = 0; c < 2; ++c)
        {
            float* in = runner_->channel32(Vst::kInput, 0, c);
            for (std::int32_t k = 0; k < block_; ++k)
                in[k] = step.loud ? pattern(from + static_cast<std::uint64_t>(k), static_cast<std::uint32_t>(c)) : 0.0f;
        }
        runner_->setPlaying(step.playing);
        ASSERT_EQ(runner_->process(block_), kResultOk);
        loudFlags_.push_back(step.loud);
        model_.block(from, block_, step);
    }

    // The next block starts a take: the last one is all on disk (the writer reached it and drained
    // what it was given), and the next take's file is ready. While a tail still runs the status
    // cannot say "ready"; then the file existed before this block and the writer only wrote this
    // block's frames after it had published the file.
    void awaitWriter(std::size_t i)
    {
        const CaptureModel::Take& last = model_.takes().back();
        auto report = queryRef<IModuleReport>(loaded_.plugin->component());
        ASSERT_TRUE(report);
        const bool drained = waitFor([&] {
            char8 file[4096] = {};
            TakeReport take;
            return report->getTakeFile(0, file, sizeof file) == kResultOk &&
                   pathFromUtf8(file).filename() == pathFromUtf8(last.name) &&
                   report->getTakeReport(&take) == kResultOk && take.framesWritten == last.frames;
        });
        ASSERT_TRUE(drained) << "block " << i << ": " << last.name << " not written; " << status();
        if (!model_.capturing())
        {
            ASSERT_TRUE(waitFor([&] { return status() == kArmed; })) << "block " << i << ": " << status();
        }
    }

    fs::path folder_;
    std::int32_t block_;
    double silenceSetting_;
    double maxTailSetting_;
    LoadedPlugin loaded_;
    std::unique_ptr<BlockRunner> runner_;
    CaptureModel model_;
    std::vector<bool> loudFlags_; // per block
};

// Files a take must never touch: a numbered name the takes skip, and something else.
struct Bystanders
{
    explicit Bystanders(const fs::path& where) : folder(where)
    {
        fs::create_directories(folder);
        writeWavFloat(folder / "song-take2.wav", WavAudio{2, 48000, std::vector<float>(20, 0.125f)});
        std::ofstream(folder / "notes.txt") << "keep me";
        for (const char* name : {"song-take2.wav", "notes.txt"})
            before.push_back({name, fileBytes(folder / name), fs::last_write_time(folder / name)});
    }

    std::set<std::string> names() const { return {"song-take2.wav", "notes.txt"}; }

    void expectUntouched() const
    {
        for (const Kept& k : before)
        {
            EXPECT_EQ(fileBytes(folder / k.name), k.bytes) << k.name;
            EXPECT_EQ(fs::last_write_time(folder / k.name), k.time) << k.name;
        }
    }

    struct Kept
    {
        std::string name;
        std::vector<char> bytes;
        fs::file_time_type time;
    };
    fs::path folder;
    std::vector<Kept> before;
};

// The folder holds the files that were there and the takes, nothing else (no empty file).
void expectFolder(const fs::path& folder, const Bystanders& bystanders, const CaptureModel& model)
{
    std::set<std::string> expected = bystanders.names();
    for (const CaptureModel::Take& take : model.takes())
        expected.insert(take.name);
    EXPECT_EQ(folderNames(folder), expected);
    bystanders.expectUntouched();
}

struct RollCase
{
    const char* name; // of the test
    std::int32_t block;
    int starts;
    int playBlocks;
    int (*stopBlocks)(int roll);
    bool loudAfterStop;    // a loud input keeps the tail going
    double silenceSetting; // "Tail silence time", normalized (x 10 s)
    double maxTailSetting; // "Maximum tail", normalized (x 3600 s)
};

void PrintTo(const RollCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RollCase> kRollCases{
    // Transport toggling every block; the loud tail stops at its maximum of 480 frames, inside
    // the stopped block.
    {"StartEveryOtherBlock", 512, 100, 1, [](int) { return 1; }, true, 0.5, 0.0},
    // A second of playing, a second stopped; the tail ends after 480 frames of silence.
    {"SecondOnSecondOff", 8000, 100, 6, [](int) { return 6; }, false, 0.0, 1.0 / 120.0},
    // A loud tail goes on: each start ends the take before it at its own sample.
    {"StartsInLoudTails", 441, 100, 2, [](int k) { return 1 + k % 2; }, true, 0.05, 1.0 / 120.0},
    // A tail still waiting for enough silence is cut by the next start.
    {"StartsInSilentTails", 256, 100, 1, [](int k) { return 1 + k % 3; }, false, 0.05, 1.0 / 120.0},
};

class RecorderRolls : public ::testing::TestWithParam<RollCase>
{
};

TEST_P(RecorderRolls, EveryFrameCapturedIsInExactlyOneTake)
{
    const RollCase& c = GetParam();
    TempDir dir;
    const fs::path folder = dir / "takes";
    const Bystanders bystanders(folder);
    RollHost host(folder, c.block, c.silenceSetting, c.maxTailSetting, bystanders.names());
    std::vector<Step> steps;
    for (int k = 0; k < c.starts; ++k)
    {
        steps.insert(steps.end(), static_cast<std::size_t>(c.playBlocks), Step{true, true});
        steps.insert(steps.end(), static_cast<std::size_t>(c.stopBlocks(k)), Step{false, c.loudAfterStop});
    }
    host.run(steps);
    host.finish();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(host.model().takes().size(), static_cast<std::size_t>(c.starts));
    expectFolder(folder, bystanders, host.model());
    host.expectTakesOnDisk();
    // The project remembers the last take recorded.
    const auto state = unframeStateText(host.plugin().saveState());
    ASSERT_TRUE(state);
    const auto saved = statePath(*state);
    ASSERT_TRUE(saved);
    EXPECT_EQ(pathFromUtf8(*saved), folder / host.model().takes().back().name);
}

std::string rollCaseName(const ::testing::TestParamInfo<RollCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, RecorderRolls, ::testing::ValuesIn(kRollCases), rollCaseName);

// The destination folder is renamed away between takes: the file already prepared goes with it
// and takes the next start; the starts after that find no file, record nothing and say so. Once
// the folder is back, later starts record again, numbered on from the takes in it.
TEST(RecorderFolderGone, StartsRecordNothingAndSaySoUntilItIsBack)
{
    TempDir dir;
    const fs::path folder = dir / "takes";
    const fs::path away = dir / "away";
    const Bystanders bystanders(folder);
    RollHost host(folder, 512, 0.5, 0.0, bystanders.names());
    constexpr int kRolls = 24, kMoved = 8, kBack = 14; // roll kMoved records away; the next ones miss
    std::vector<Step> steps;
    for (int k = 0; k < kRolls; ++k)
    {
        const bool missed = k > kMoved && k < kBack;
        steps.push_back({true, true, missed});
        steps.push_back({false, true});
    }
    std::vector<std::string> statuses;
    host.run(steps, [&](std::size_t i) {
        const int roll = static_cast<int>(i / 2);
        const bool startBlock = i % 2 == 0;
        if (startBlock && roll == kMoved)
            fs::rename(folder, away);
        if (startBlock && steps[i].startMissed)
        {
            // The writer has tried to prepare a file and could not.
            ASSERT_TRUE(waitFor([&] {
                const std::string s = host.status();
                return s == kNoTakeFile || s == kStartMissed;
            })) << "roll "
                << roll << ": " << host.status();
        }
        if (!startBlock && steps[i - 1].startMissed)
        {
            statuses.push_back(host.status());
            if (roll == kBack - 1)
            {
                EXPECT_FALSE(fs::exists(folder)) << "the writer made the folder again";
                fs::rename(away, folder);
            }
        }
    });
    host.finish();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(statuses, std::vector<std::string>(kBack - kMoved - 1, kStartMissed));
    ASSERT_EQ(host.model().takes().size(), static_cast<std::size_t>(kRolls - (kBack - kMoved - 1)));
    expectFolder(folder, bystanders, host.model());
    host.expectTakesOnDisk();
}

} // namespace
} // namespace kestravel::plugins::testing_support
