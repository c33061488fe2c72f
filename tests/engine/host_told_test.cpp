// What the host learns from the module and what the module makes of the host's clock: the
// switches RECORDER sets on PLAYER's messages come back as output parameter changes at their
// samples, and a continuous time that jumps back loses none of the frames given.

#include "engine_fixture.h"
#include "host_fakes.h"

#include "engine/transport_sync.h"
#include "fileaudio/preloaded_audio.h"
#include "core/text_utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kestravel::plugins::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr uint32_t kPlaying = ProcessContext::kPlaying;
constexpr uint32_t kTimeValid = ProcessContext::kContTimeValid;

using Points = std::vector<std::pair<int32, double>>;


// One RECORDER block with the given sync messages and output list.
void recorderBlock(ModuleCore& core, HostBlock<float>& host, std::vector<Event> messages,
                   IParameterChanges* out, IParameterChanges* in = nullptr)
{
    FakeEvents events;
    events.events = std::move(messages);
    host.data.inputEvents = &events;
    host.data.inputParameterChanges = in;
    host.data.outputParameterChanges = out;
    ASSERT_EQ(processBlock(core, host.data), kResultOk);
    host.data.inputEvents = nullptr;
}

TEST(RecorderTellsTheHost, SyncSwitchesAreReportedAtTheirSamplesOnlyWhenTheyChange)
{
    auto core = makeCore(RECORDER, 512);
    HostBlock<float> host(512, {2}, {2});
    host.useContext(kTimeValid, 0); // following a stopped host transport
    FakeOutputChanges out;

    // Start and stop in one block: follow goes off once, play/record on and off again.
    recorderBlock(*core, host, {sysexEvent(100, kSyncStartMessage, 7), sysexEvent(300, kSyncStopMessage, 7)}, &out);
    EXPECT_EQ(out.pointsOf(kFollowTransportParam), (Points{{100, 0.0}}));
    EXPECT_EQ(out.pointsOf(kPlayRecordParam), (Points{{100, 1.0}, {300, 0.0}}));

    // Follow is already off: only play/record changes.
    out.clear();
    recorderBlock(*core, host, {sysexEvent(20, kSyncStartMessage, 7)}, &out);
    EXPECT_EQ(out.pointsOf(kFollowTransportParam), Points{});
    EXPECT_EQ(out.pointsOf(kPlayRecordParam), (Points{{20, 1.0}}));

    // A second start while on changes nothing, so nothing is reported.
    out.clear();
    recorderBlock(*core, host, {sysexEvent(40, kSyncStartMessage, 7)}, &out);
    EXPECT_EQ(out.getParameterCount(), 0);

    // The host's own automation is the host's: it is not echoed back.
    out.clear();
    FakeChanges automation{FakeQueue(kPlayRecordParam, {{10, 0.0}}), FakeQueue(kFollowTransportParam, {{10, 1.0}})};
    recorderBlock(*core, host, {}, &out, &automation);
    EXPECT_EQ(out.getParameterCount(), 0);
    EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 0.0);
    EXPECT_EQ(core->paramValues[kFollowTransportParam].load(), 1.0);
}

struct ListCase {
    const char* name;
    bool present;
    size_t queues, points; // capacities of the host's list
};

// Whatever the host's list can take, the module switches and starts the take as before.
TEST(RecorderTellsTheHost, AMissingOrFullListIsSkipped)
{
    const std::vector<ListCase> cases = {
        {"no list", false, 0, 0},
        {"no queue left", true, 0, 8},
        {"one queue left", true, 1, 8},
        {"no point left", true, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto core = makeCore(RECORDER, 512);
        core->recorder.prepareDestination(folder.file("take.wav"), 2, 48000);
        HostBlock<float> host(512, {2}, {2});
        host.useContext(kTimeValid, 1000);
        FakeOutputChanges out(c.queues, c.points);
        recorderBlock(*core, host, {sysexEvent(100, kSyncStartMessage, 7)}, c.present ? &out : nullptr);
        EXPECT_EQ(core->paramValues[kFollowTransportParam].load(), 0.0);
        EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 1.0);
        EXPECT_TRUE(core->recorder.recording.load());
        EXPECT_EQ(core->recorder.startPosition.load(), 1100u);
        EXPECT_EQ(out.pointsOf(kFollowTransportParam), (c.present && c.queues > 0 && c.points > 0 ? Points{{100, 0.0}} : Points{}));
        EXPECT_EQ(out.pointsOf(kPlayRecordParam), (c.present && c.queues > 1 && c.points > 0 ? Points{{100, 1.0}} : Points{}));
        core->recorder.stopCapture();
        core->recorder.stopWriter();
    }
}

// Sample n of the frames a test hands over, on channel c: exact in float and never 0.
float given(uint64_t n, size_t c)
{
    const float v = static_cast<float>(n % 8000 + 1) / 8192.0f;
    return c == 0 ? v : -v;
}

struct JumpCase {
    const char* name;
    std::vector<int64_t> times; // the host's continuous time per block
    int startBlock;             // the host transport rolls from here
};

constexpr int32 kJumpBlock = 256;

// The host's time per block, counting on from `from` and jumping to `to` at block `at`.
std::vector<int64_t> timesWithJumps(int64_t from, std::vector<std::pair<int, int64_t>> jumps, int blocks = 8)
{
    std::vector<int64_t> times;
    int64_t t = from;
    for (int b = 0; b < blocks; ++b, t += kJumpBlock) {
        for (const auto& [at, to] : jumps)
            if (at == b)
                t = to;
        times.push_back(t);
    }
    return times;
}

// Every frame the host gives while the take runs is written, in order, whatever the host's
// continuous time does; the take is stamped with the timeline position it started at.
TEST(RecorderClock, ATakeHoldsEveryFrameGivenWhenTheHostsTimeJumps)
{
    const std::vector<JumpCase> cases = {
        {"back to 0 mid-take", timesWithJumps(96000, {{4, 0}}), 0},
        {"the same time twice", timesWithJumps(96000, {{4, 96000 + 3 * kJumpBlock}}), 0},
        {"back a little, twice", timesWithJumps(96000, {{2, 96000}, {5, 96100}}), 0},
        {"forward", timesWithJumps(96000, {{4, 1000000}}), 0},
        {"back before the take", timesWithJumps(96000, {{2, 0}}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto core = makeCore(RECORDER, kJumpBlock);
        core->paramValues[kTimestampTakesParam].store(1.0);
        core->recorder.timestampNewTakes.store(true);
        core->recorder.prepareDestination(folder.file("take.wav"), 2, 48000);
        HostBlock<float> host(kJumpBlock, {2}, {2});
        uint64_t n = 0;
        for (size_t b = 0; b < c.times.size(); ++b) {
            for (size_t ch = 0; ch < 2; ++ch)
                host.fillInput(0, ch, [&](size_t i) { return given(n + i, ch); });
            n += kJumpBlock;
            const bool playing = static_cast<int>(b) >= c.startBlock;
            host.useContext(kTimeValid | (playing ? kPlaying : 0u), c.times[b]);
            host.context.projectTimeSamples = 48000 + static_cast<int64_t>(b) * kJumpBlock;
            ASSERT_EQ(processBlock(*core, host.data), kResultOk);
            ASSERT_EQ(core->recorder.recording.load(), playing);
        }
        core->recorder.stopCapture();
        core->recorder.stopWriter();
        EXPECT_EQ(core->recorder.droppedFrames.load(), 0u);

        const PreloadedAudio take = loadWav(folder.file("take.wav"), kPreloadLimitBytes);
        const uint64_t first = static_cast<uint64_t>(c.startBlock) * kJumpBlock;
        ASSERT_EQ(take.channels, 2u);
        ASSERT_EQ(take.frames(), n - first);
        EXPECT_EQ(take.anchor, std::optional<uint64_t>(48000 + first));
        for (uint64_t f = 0; f < take.frames(); ++f)
            for (uint32_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(take.samples[f * 2 + ch], given(first + f, ch)) << "frame " << f << " channel " << ch;
    }
}

// A PLAYER that does not chase runs on the continuous clock: a jump back of the host's time
// neither restarts nor silences the file.
TEST(PlayerClock, PlaysOnThroughAJumpBackOfTheHostsTime)
{
    auto core = makeCore(PLAYER, kJumpBlock);
    core->paramValues[kChasePositionParam].store(0.0);
    PreloadedAudio audio;
    audio.channels = 1;
    audio.sampleRate = 48000;
    audio.samples.resize(8 * kJumpBlock);
    for (size_t f = 0; f < audio.samples.size(); ++f)
        audio.samples[f] = given(f, 0);
    core->player.install(std::move(audio));
    HostBlock<float> host(kJumpBlock, {}, {1});
    const auto times = timesWithJumps(96000, {{3, 0}}, 6);
    for (size_t b = 0; b < times.size(); ++b) {
        host.useContext(kTimeValid | kPlaying, times[b]);
        host.context.projectTimeSamples = static_cast<int64_t>(b) * kJumpBlock;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        for (size_t i = 0; i < static_cast<size_t>(kJumpBlock); ++i)
            ASSERT_EQ(host.out(0, 0, i), given(b * kJumpBlock + i, 0)) << "block " << b << " sample " << i;
    }
}

} // namespace
} // namespace kestravel::plugins::test
