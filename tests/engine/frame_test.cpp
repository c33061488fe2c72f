// The block frame: what a block must look like, the clock, gathering the change points, and
// walking the block in sub-blocks.

#include "engine_fixture.h"
#include "host_fakes.h"

#include "engine/transport_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace kestravel::plugins::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Non-finite point values that the engine must drop, leaving the slot at the value it started
// with.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One case for the validation table: `mutate` bends a well-formed block into the shape under test,
// and `expected` is what processBlock must return for it.
struct ValidationCase {
    std::string name;
    std::function<void(ProcessData&, HostBlock<float>&)> mutate;
    tresult expected;
};

TEST(BlockFrame, MalformedBlocksChangeNothing)
{
    // Holds 65 real bus entries, so a count of 65 points at an array that long and only the count
    // itself can cause the refusal. It is static, so it outlives every lambda that reaches it.
    static std::vector<AudioBusBuffers> dummyBuses(65);
    // Limits these cases imply: at most maxBlockSize samples (256 here), at most 64 buses and 64
    // channels per bus, no negative counts, and no null array behind a nonzero count. A zero count
    // with a null array is accepted.
    const std::vector<ValidationCase> cases = {
        {"block of exactly maxBlockSize", [](ProcessData&, HostBlock<float>&) {}, kResultOk},
        {"one sample over maxBlockSize", [](ProcessData& d, HostBlock<float>&) { d.numSamples = 257; },
         kInvalidArgument},
        {"negative sample count", [](ProcessData& d, HostBlock<float>&) { d.numSamples = -1; },
         kInvalidArgument},
        {"65 input buses",
         [&](ProcessData& d, HostBlock<float>&) {
             // One bus past the limit that 64 would meet.
             d.numInputs = 65;
             d.inputs = dummyBuses.data();
         },
         kInvalidArgument},
        {"negative output bus count", [](ProcessData& d, HostBlock<float>&) { d.numOutputs = -1; },
         kInvalidArgument},
        {"two outputs without an array",
         [](ProcessData& d, HostBlock<float>&) {
             d.numOutputs = 2;
             d.outputs = nullptr;
         },
         kInvalidArgument},
        {"an input without an array", [](ProcessData& d, HostBlock<float>&) { d.inputs = nullptr; },
         kInvalidArgument},
        {"a bus with 65 channels",
         [](ProcessData&, HostBlock<float>& h) { h.outputs[0].numChannels = 65; }, kInvalidArgument},
        {"a bus with a negative channel count",
         [](ProcessData&, HostBlock<float>& h) { h.inputs[0].numChannels = -2; }, kInvalidArgument},
        {"no outputs and no array",
         [](ProcessData& d, HostBlock<float>&) {
             // A count of zero with no array is consistent, unlike the two-outputs case above.
             d.numOutputs = 0;
             d.outputs = nullptr;
         },
         kResultOk},
        {"64 channels on a bus", [](ProcessData&, HostBlock<float>&) {}, kResultOk},
    };
    // Each case gets a fresh core and host block, so a case that fails cannot leave state behind
    // for the next one.
    for (const auto& c : cases) {
        // The second argument is the maximum block size, 256, so a 257-sample block is the first
        // size over it.
        auto core = makeCore(INPUT, 256);
        core->sampleClock = 1000;
        // One 64-channel input bus and one 2-channel output bus at 256 samples. The baseline
        // already sits at both the channel limit and the block limit, so "64 channels on a bus"
        // and "exactly maxBlockSize" need no mutation.
        HostBlock<float> host(256, {64}, {2});
        host.fillInput(0, 0, [](size_t) { return 0.5; });
        // Outputs start at 7, so any write made by a refused block shows up in the check below.
        host.fillOutputs(7.0f);
        host.useContext(ProcessContext::kContTimeValid, 48000);
        // A gain point at offset 0. An accepted block stores 0.25, and a refused block must not
        // even ask for the queue.
        FakeChanges changes{FakeQueue(kGainParam, {{0, 0.25}})};
        host.data.inputParameterChanges = &changes;
        c.mutate(host.data, host);

        EXPECT_EQ(processBlock(*core, host.data), c.expected) << c.name;
        // For refused blocks, validation must come before every side effect: the clock stays at
        // 1000, the gain slot keeps its starting value, the output keeps its 7, and no queue is
        // read.
        if (c.expected == kInvalidArgument) {
            EXPECT_EQ(core->sampleClock, 1000) << c.name;
            EXPECT_EQ(core->paramValues[kGainParam].load(), 15.0 / 17.0) << c.name;
            EXPECT_EQ(host.out(0, 0, 0), 7.0f) << c.name;
            EXPECT_EQ(changes.queueReads, 0) << c.name;
        } else {
            EXPECT_EQ(core->paramValues[kGainParam].load(), 0.25) << c.name;
        }
    }
}

// `context` decides whether a ProcessContext is attached, `state` and `time` fill it, and `blocks`
// identical blocks of `samples` each are processed before the clock is compared with `expected`.
struct ClockCase {
    std::string name;
    int64_t initial;
    bool context;
    uint32_t state;
    int64_t time;
    int32 samples;
    int32 blocks;
    int64_t expected;
};

TEST(BlockFrame, ClockFollowsContinuousTimeElseRunsOn)
{
    const uint32_t valid = ProcessContext::kContTimeValid;
    // Traced rules: with no context the clock runs on, 1000+2·512=2024. A valid time that is not
    // behind the clock replaces it, then the block is added: 48000+512=48512. Repeating 96000
    // gives 96512, then 97024 and 97536, because the later repeats lie behind the clock. Times
    // that lack the valid bit, are negative or are earlier are ignored. An empty block adds
    // nothing but still adopts a later valid time. max−3+512 clamps to max.
    const std::vector<ClockCase> cases = {
        {"no context: two blocks from 1000", 1000, false, 0, 0, 512, 2, 2024},
        {"valid time replaces the clock", 1000, true, valid, 48000, 512, 1, 48512},
        {"the same valid time each block counts on", 0, true, valid, 96000, 512, 3, 97536},
        {"time without the valid bit", 1000, true, ProcessContext::kPlaying, 48000, 512, 1, 1512},
        {"negative time", 1000, true, valid, -5, 512, 1, 1512},
        {"empty block keeps the clock", 1000, false, 0, 0, 0, 1, 1000},
        {"empty block takes a later valid time", 1000, true, valid, 5000, 0, 1, 5000},
        {"an earlier valid time never moves the clock back", 1000, true, valid, 500, 512, 1, 1512},
        {"near the top the clock saturates", 0, true, valid, std::numeric_limits<int64_t>::max() - 3,
         512, 1, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        auto core = makeCore(OUTPUT, 512);
        core->sampleClock = c.initial;
        HostBlock<float> host(c.samples, {2}, {2});
        if (c.context)
            host.useContext(c.state, c.time);
        // The same host.data is used for every block, so each one carries the same context time.
        for (int32 b = 0; b < c.blocks; ++b)
            ASSERT_EQ(processBlock(*core, host.data), kResultOk) << c.name;
        EXPECT_EQ(core->sampleClock, c.expected) << c.name;
    }
}

// `id` is the queued parameter, `slot` is the paramValues entry read back, and `expected` is its
// value after one 256-sample block.
struct PointCase {
    std::string name;
    ParamID id;
    QueuePoint point;
    uint32_t slot;
    double expected;
};

TEST(BlockFrame, PointsAreCheckedClampedAndStored)
{
    // Kept values are clamped into [0, 1]. A point is dropped, leaving the slot unchanged, when
    // its value is non-finite, when getPoint refuses it, or when its offset lies outside [0,
    // numSamples). So 255 is applied but 256 is not, and 511 is still a valid slot.
    const std::vector<PointCase> cases = {
        {"in range", 7, {10, 0.25}, 7, 0.25},
        {"above 1 clamps", 7, {10, 1.5}, 7, 1.0},
        {"below 0 clamps", 7, {10, -0.25}, 7, 0.0},
        {"NaN is dropped", 1, {10, kNan}, 1, 15.0 / 17.0},
        {"infinity is dropped", 1, {10, kInf}, 1, 15.0 / 17.0},
        {"refused by the queue", 7, {10, 0.5, kResultFalse}, 7, 0.0},
        {"negative offset", 7, {-1, 0.5}, 7, 0.0},
        {"offset past the block", 7, {257, 0.5}, 7, 0.0},
        {"offset at the end is never applied", 7, {256, 0.5}, 7, 0.0},
        {"last sample", 7, {255, 0.5}, 7, 0.5},
        {"highest slot", 511, {0, 0.75}, 511, 0.75},
    };
    for (const auto& c : cases) {
        auto core = makeCore(OUTPUT, 512);
        HostBlock<float> host(256, {2}, {2});
        FakeChanges changes{FakeQueue(c.id, {c.point})};
        host.data.inputParameterChanges = &changes;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk) << c.name;
        EXPECT_EQ(core->paramValues[c.slot].load(), c.expected) << c.name;
    }
}

// Ids 700 and 512 lie past slot 511 and must be ignored. The start code acts on an OUTPUT core as
// well: play/record goes on, follow-transport goes off and syncRunning is set.
TEST(BlockFrame, IdsPastTheSlotsAreIgnoredAndSyncCodesActOnEveryKind)
{
    auto core = makeCore(OUTPUT, 512);
    HostBlock<float> host(64, {2}, {2});
    FakeChanges changes{FakeQueue(700, {{0, 0.5}}), FakeQueue(512, {{0, 0.5}}),
                        FakeQueue(kSyncStartCode, {{3, 0.9}})};
    host.data.inputParameterChanges = &changes;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_EQ(core->paramValues[kFollowTransportParam].load(), 0.0);
    EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 1.0);
    EXPECT_TRUE(core->syncRunning);

    // The start point carried 0.9 and this one 0.0, yet each acts by its code: play/record becomes
    // exactly 1.0, then 0.0.
    FakeChanges stop{FakeQueue(kSyncStopCode, {{0, 0.0}})};
    host.data.inputParameterChanges = &stop;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 0.0);
    EXPECT_FALSE(core->syncRunning);
}

TEST(BlockFrame, GatheringStopsAtItsLimits)
{
    // n points all at one offset with values k/scale. The last one gathered has the highest k, so
    // the stored value shows how far gathering got.
    auto points = [](int n, int32 offset, double scale) {
        std::vector<QueuePoint> p;
        for (int k = 0; k < n; ++k)
            p.push_back({offset, k / scale});
        return p;
    };
    struct LimitCase {
        std::string name;
        std::function<void(FakeChanges&)> build;
        uint32_t slot;
        double expected; // the last point gathered wins at a shared offset
    };
    // Caps of 4096 points in all and 512 queues. A queue of 5000 keeps k up to 4095. Of 600
    // queues, q up to 511 is read. Two queues of 2000 use 4000 points, leaving 96 for slot 7, so k
    // ends at 95. A null queue is skipped and the later one is still read.
    const std::vector<LimitCase> cases = {
        {"one queue of 5000 points keeps 4096",
         [&](FakeChanges& c) { c.add(FakeQueue(5, points(5000, 0, 5000.0))); }, 5, 4095 / 5000.0},
        {"600 queues: only 512 are read",
         [&](FakeChanges& c) {
             for (int q = 0; q < 600; ++q)
                 c.add(FakeQueue(5, {{0, q / 1000.0}}));
         },
         5, 511 / 1000.0},
        {"4096 points in all",
         [&](FakeChanges& c) {
             c.add(FakeQueue(5, points(2000, 0, 2000.0)));
             c.add(FakeQueue(6, points(2000, 0, 2000.0)));
             c.add(FakeQueue(7, points(2000, 0, 2000.0)));
         },
         7, 95 / 2000.0},
        {"null queues are skipped",
         [&](FakeChanges& c) {
             c.add(FakeQueue(5, {{0, 0.5}}));
             // Written straight into `queues` without relink, so index 0 answers null while the
             // real queue moves to index 1.
             c.queues.insert(c.queues.begin(), nullptr);
         },
         5, 0.5},
    };
    for (const auto& c : cases) {
        auto core = makeCore(OUTPUT, 512);
        HostBlock<float> host(32, {2}, {2});
        FakeChanges changes;
        c.build(changes);
        host.data.inputParameterChanges = &changes;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk) << c.name;
        EXPECT_EQ(core->paramValues[c.slot].load(), c.expected) << c.name;
    }
}

// Points at 0 and 128 split a 256-sample block in two: the first value rules [0, 128), the
// second [128, 256), each ramp starting at its own sample.
TEST(BlockFrame, PointsSplitTheBlockAtTheirSamples)
{
    // Input ramps from 0.25 by 1/1024 per sample, so every sample differs and any misplaced gain
    // shows.
    auto core = makeCore(INPUT, 512);
    HostBlock<float> host(256, {2}, {2});
    host.fillInput(0, 0, [](size_t i) { return 0.25 + static_cast<double>(i) / 1024.0; });
    ASSERT_EQ(processBlock(*core, host.data), kResultOk); // primes at 0 dB

    // Points arrive out of order and from two queues.
    FakeChanges changes{FakeQueue(kGainParam, {{128, 0.3}}), FakeQueue(kGainParam, {{0, 0.6}})};
    // The points are gathered by offset, not by queue order, even though 0.6 sits in the second
    // queue.
    host.data.inputParameterChanges = &changes;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);

    // The reference starts at unity gain and runs 128 samples toward 0.6, then continues from
    // where it stopped for 128 samples toward 0.3, as the engine's sub-blocks must do.
    RefSmoother master{1.0};
    std::vector<double> gains = master.call(refLinear(0.6), 128);
    const std::vector<double> second = master.call(refLinear(0.3), 128);
    gains.insert(gains.end(), second.begin(), second.end());
    // Each output must match, bit for bit, the input times the reference gain, stored the way
    // refWritten rounds it.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_TRUE(sameBits(host.out(0, 0, i), refWritten<float>(host.in(0, 0, i) * gains[i])))
            << i;
    // The engine's smoother ends where the reference does, so the second stretch carried on from
    // the first one's end.
    EXPECT_EQ(core->masterGainState, master.value);
    // The value with the latest offset wins, even though it came from the first queue.
    EXPECT_EQ(core->paramValues[kGainParam].load(), 0.3);
}

// Offset 0 is accepted in a 0-sample block while offset 1 is not. The clock, flags and gain
// priming are all left as they were.
TEST(BlockFrame, EmptyBlockAppliesPointsAtZeroOnly)
{
    auto core = makeCore(INPUT, 512);
    core->sampleClock = 700;
    HostBlock<float> host(0, {2}, {2});
    // The engine must hand this flag pattern back unchanged.
    host.outputs[0].silenceFlags = 0x2;
    FakeChanges changes{FakeQueue(kGainParam, {{0, 0.5}, {1, 0.9}})};
    host.data.inputParameterChanges = &changes;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_EQ(core->paramValues[kGainParam].load(), 0.5);
    EXPECT_EQ(core->sampleClock, 700);
    EXPECT_EQ(host.flags(0), 0x2u); // as the host passed them
    EXPECT_FALSE(core->gainStatePrimed); // no kernel ran
}

// A symbolic sample size the engine does not handle. Points at offset 0 are applied before the
// first sub-block is reached, so that block's failure leaves slot 5 set. The point at 10 is never
// reached, and neither the clock nor the output moves.
TEST(BlockFrame, UnknownSampleSizeFailsAtTheFirstSubBlock)
{
    auto core = makeCore(INPUT, 512);
    core->sampleClock = 100;
    HostBlock<float> host(64, {2}, {2});
    host.fillOutputs(7.0f);
    host.data.symbolicSampleSize = 2;
    FakeChanges changes{FakeQueue(5, {{0, 0.5}}), FakeQueue(7, {{10, 0.5}})};
    host.data.inputParameterChanges = &changes;
    EXPECT_EQ(processBlock(*core, host.data), kInvalidArgument);
    EXPECT_EQ(core->paramValues[5].load(), 0.5); // applied before the first stretch
    EXPECT_EQ(core->paramValues[7].load(), 0.0);
    EXPECT_EQ(core->sampleClock, 100);
    EXPECT_EQ(host.out(0, 0, 0), 7.0f);
}

// `getResult` is what the event list returns from getEvent, and `starts` says whether the recorder
// must start syncing.
struct SyncEventCase {
    std::string name;
    Event event;
    tresult getResult;
    bool starts;
};

TEST(BlockFrame, RecorderTakesOnlyExactSyncMessagesInsideTheBlock)
{
    // Each array below differs from `start` in one respect. Only the exact message, passed with
    // its exact size, may start a take.
    static const uint8 start[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7};
    static const uint8 three[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x03, 0xF7};
    static const uint8 eight[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7, 0x00};
    static const uint8 tag[] = {0xF0, 0x7D, 'K', 'T', 'X', 0x01, 0xF7};
    static const uint8 tail[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF0};
    // The same payload under a note-on type must be rejected on the event type alone.
    Event note = sysexEvent(100, start, 7);
    note.type = Event::kNoteOnEvent;
    // A data type other than kMidiSysEx.
    Event otherPayload = sysexEvent(100, start, 7);
    otherPayload.data.type = 1;
    Event otherBus = sysexEvent(100, start, 7);
    otherBus.busIndex = 3;
    const std::vector<SyncEventCase> cases = {
        {"exact start", sysexEvent(100, start, 7), kResultOk, true},
        {"any bus index", otherBus, kResultOk, true},
        {"command 03", sysexEvent(100, three, 7), kResultOk, false},
        {"eight bytes", sysexEvent(100, eight, 8), kResultOk, false},
        {"size six", sysexEvent(100, start, 6), kResultOk, false},
        {"wrong tag", sysexEvent(100, tag, 7), kResultOk, false},
        {"no end byte", sysexEvent(100, tail, 7), kResultOk, false},
        {"null bytes", sysexEvent(100, nullptr, 7), kResultOk, false},
        {"offset equal to the block", sysexEvent(256, start, 7), kResultOk, false},
        {"negative offset", sysexEvent(-1, start, 7), kResultOk, false},
        {"not a data event", note, kResultOk, false},
        {"not system exclusive", otherPayload, kResultOk, false},
        {"refused by the list", sysexEvent(100, start, 7), kResultFalse, false},
    };
    for (const auto& c : cases) {
        auto core = makeCore(RECORDER, 512);
        // Follow-transport starts on, so a start must visibly turn it off, and play/record must go
        // from 0 to 1.
        core->paramValues[kFollowTransportParam].store(1.0);
        HostBlock<float> host(256, {2}, {2});
        FakeEvents events;
        events.events = {c.event};
        events.results = {c.getResult};
        host.data.inputEvents = &events;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk) << c.name;
        EXPECT_EQ(core->syncRunning, c.starts) << c.name;
        EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), c.starts ? 1.0 : 0.0) << c.name;
        EXPECT_EQ(core->paramValues[kFollowTransportParam].load(), c.starts ? 0.0 : 1.0) << c.name;
    }
}

// No input buses. Only RECORDER may ask the event list for its count, so here even a valid start
// at offset 0 goes unread.
TEST(BlockFrame, OnlyRecorderReadsTheEventList)
{
    static const uint8 start[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7};
    for (ModuleKind kind : {INPUT, OUTPUT, SUMMING, BREAKOUT, PLAYER, FADER_BANK, DISTRIBUTOR}) {
        auto core = makeCore(kind, 512);
        HostBlock<float> host(64, {}, {2});
        FakeEvents events;
        events.events = {sysexEvent(0, start, 7)};
        host.data.inputEvents = &events;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk) << kind;
        EXPECT_EQ(events.countReads, 0) << kind;
        EXPECT_FALSE(core->syncRunning) << kind;
    }
}

// 4096 messages that do not start anything, then a start at index 4096, which lies past the scan
// limit.
TEST(BlockFrame, OnlyTheFirst4096EventsAreScanned)
{
    static const uint8 start[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7};
    static const uint8 other[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x03, 0xF7};
    auto core = makeCore(RECORDER, 512);
    HostBlock<float> host(64, {2}, {2});
    FakeEvents events;
    events.events.assign(4096, sysexEvent(0, other, 7));
    events.events.push_back(sysexEvent(0, start, 7));
    host.data.inputEvents = &events;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_FALSE(core->syncRunning);

    // At index 4095, the last one scanned, the same message does start sync.
    events.events[4095] = sysexEvent(0, start, 7);
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_TRUE(core->syncRunning);
}

TEST(TailSettings, SecondsNeverFallBelowTenMilliseconds)
{
    // Traced values: tailSilenceSeconds multiplies by 10, so 0.05→0.5 and 1.0→10, while
    // 0.0005→0.005 is raised to the 0.01 floor. maximumTailSeconds multiplies by 3600, so 1/120→30
    // and 1.0→3600, with the same floor.
    EXPECT_DOUBLE_EQ(tailSilenceSeconds(0.05), 0.5);
    EXPECT_EQ(tailSilenceSeconds(0.0), 0.01);
    EXPECT_EQ(tailSilenceSeconds(0.0005), 0.01);
    EXPECT_DOUBLE_EQ(tailSilenceSeconds(1.0), 10.0);
    EXPECT_DOUBLE_EQ(maximumTailSeconds(1.0 / 120.0), 30.0);
    EXPECT_EQ(maximumTailSeconds(0.0), 0.01);
    EXPECT_DOUBLE_EQ(maximumTailSeconds(1.0), 3600.0);
}

} // namespace
} // namespace kestravel::plugins::test
