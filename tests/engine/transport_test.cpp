// PLAYER and RECORDER in step: run-state edges, the sync messages and their sample offsets,
// sync commands starting capture at their sample, and the tail settings handed to the recorder.

#include "engine_fixture.h"
#include "host_fakes.h"

#include "engine/transport_sync.h"
#include "fileaudio/preloaded_audio.h"
#include "fileaudio/wav_writer.h"
#include "core/text_utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace kestravel::plugins::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr uint32_t kPlaying = ProcessContext::kPlaying;
constexpr uint32_t kTimeValid = ProcessContext::kContTimeValid;

// Frame f, channel c of a test file: exact in float and never 0.
float fileSample(uint64_t f, uint32_t c)
{
    return static_cast<float>((f * 3 + c * 1000) % 4096 + 1) / 8192.0f;
}

void loadFile(ModuleCore& core, uint32_t channels, uint32_t rate, uint64_t frames)
{
    PreloadedAudio audio;
    audio.channels = channels;
    audio.sampleRate = rate;
    audio.samples.resize(frames * channels);
    for (uint64_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            audio.samples[f * channels + c] = fileSample(f, c);
    core.player.install(std::move(audio));
    // These tests hear the file from its first frame at every start; chasing has its own.
    core.paramValues[kChasePositionParam].store(0.0);
}

// Runs one PLAYER block at `clock` with the host transport playing or not.
template <typename S = float>
void playerBlock(ModuleCore& core, HostBlock<S>& host, FakeEvents& out, int64_t clock, bool playing)
{
    host.useContext(kTimeValid | (playing ? kPlaying : 0u), clock);
    host.data.outputEvents = &out;
    ASSERT_EQ(processBlock(core, host.data), kResultOk);
}

void expectSync(const Event& e, uint8 command, int32 offset)
{
    EXPECT_EQ(e.busIndex, 0);
    EXPECT_EQ(e.sampleOffset, offset);
    EXPECT_EQ(e.ppqPosition, 0.0);
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.type, Event::kDataEvent);
    EXPECT_EQ(e.data.type, static_cast<uint32>(DataEvent::kMidiSysEx));
    ASSERT_EQ(e.data.size, 7u);
    const uint8 expected[] = {0xF0, 0x7D, 'K', 'T', 'S', command, 0xF7};
    EXPECT_EQ(std::memcmp(e.data.bytes, expected, 7), 0);
}

TEST(PlayerSync, HostStartStartsTheFileAtTheBlocksFirstSample)
{
    auto core = makeCore(PLAYER, 512);
    loadFile(*core, 2, 48000, 48000);
    HostBlock<float> host(512, {}, {2});
    FakeEvents events;
    playerBlock(*core, host, events, 1536, false);
    EXPECT_TRUE(events.added.empty());
    EXPECT_EQ(host.flags(0), 3u);

    playerBlock(*core, host, events, 2048, true);
    EXPECT_EQ(core->player.playStart.load(), 2048u);
    EXPECT_EQ(core->player.fileStart.load(), 0u);
    EXPECT_TRUE(core->player.playing.load());
    ASSERT_EQ(events.added.size(), 1u);
    expectSync(events.added[0], 0x01, 0);
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(host.out(0, 0, i), fileSample(i, 0)) << i;
        ASSERT_EQ(host.out(0, 1, i), fileSample(i, 1)) << i;
    }
    EXPECT_EQ(host.flags(0), 0u);
    EXPECT_EQ(kSyncStartMessage[5], 0x01);
    EXPECT_EQ(events.added[0].data.bytes, kSyncStartMessage); // constant storage, not a copy
}

TEST(PlayerSync, OwnSwitchStartsAtThePointsSample)
{
    auto core = makeCore(PLAYER, 512);
    loadFile(*core, 1, 48000, 10000);
    core->paramValues[kFollowTransportParam].store(0.0);
    core->sampleClock = 7000;
    HostBlock<double> host(512, {}, {2});
    FakeEvents events;
    FakeChanges changes{FakeQueue(kPlayRecordParam, {{300, 1.0}})};
    host.data.inputParameterChanges = &changes;
    host.data.outputEvents = &events;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    ASSERT_EQ(events.added.size(), 1u);
    expectSync(events.added[0], 0x01, 300);
    EXPECT_EQ(core->player.playStart.load(), 7300u);
    EXPECT_EQ(host.out(0, 0, 299), 0.0);
    EXPECT_EQ(host.out(0, 0, 300), static_cast<double>(fileSample(0, 0)));
    EXPECT_EQ(host.out(0, 1, 301), static_cast<double>(fileSample(1, 0))); // mono on both sides
}

// A one-second file started at clock 0 ends at 48000: the stop message lands at that sample's
// offset in its block; a later falling edge sends another stop.
TEST(PlayerSync, EndOfFileAndFallingEdgeEachSendAStop)
{
    auto core = makeCore(PLAYER, 512);
    loadFile(*core, 2, 48000, 48000);
    HostBlock<float> host(512, {}, {2});
    FakeEvents events;
    int64_t clock = 0;
    for (; clock < 48000 + 512; clock += 512)
        playerBlock(*core, host, events, clock, true);
    ASSERT_EQ(events.added.size(), 2u);
    expectSync(events.added[0], 0x01, 0);
    expectSync(events.added[1], 0x02, 48000 - 93 * 512);
    EXPECT_FALSE(core->player.playing.load());
    EXPECT_EQ(core->player.endPosition.load(), 48000u);
    // The block holding the end: file audio up to the end, silence after it.
    HostBlock<float> last(512, {}, {2});
    core->sampleClock = core->hostTimeShift = 0; // our clock would not follow the host's back
    core->player.startPlayback(0, 0);
    core->syncRunning = true;
    playerBlock(*core, last, events, 93 * 512, true);
    EXPECT_EQ(last.out(0, 0, 383), fileSample(47999, 0));
    EXPECT_EQ(last.out(0, 0, 384), 0.0f);
    EXPECT_EQ(last.flags(0), 0u);

    events.added.clear();
    playerBlock(*core, host, events, clock, false);
    ASSERT_EQ(events.added.size(), 1u);
    expectSync(events.added[0], 0x02, 0);
    EXPECT_EQ(host.flags(0), 3u);
}

// The message marks the stop's sample; the sound goes on from the file for 2 ms, fading out.
TEST(PlayerSync, HostStopSendsAStopAtOffsetZero)
{
    auto core = makeCore(PLAYER, 256);
    loadFile(*core, 2, 48000, 100000);
    HostBlock<float> host(256, {}, {2});
    FakeEvents events;
    playerBlock(*core, host, events, 0, true);
    playerBlock(*core, host, events, 256, true);
    playerBlock(*core, host, events, 512, false);
    ASSERT_EQ(events.added.size(), 2u);
    expectSync(events.added[1], 0x02, 0);
    EXPECT_FALSE(core->player.playing.load());
    EXPECT_NEAR(host.out(0, 0, 0), fileSample(512, 0), 1e-3);
    for (size_t i = 1; i < FilePlayer::kLocateFadeFrames; ++i) {
        ASSERT_GT(host.out(0, 0, i), 0.0f) << i;
        ASSERT_LT(host.out(0, 0, i), fileSample(512 + i, 0)) << i;
    }
    for (size_t i = FilePlayer::kLocateFadeFrames; i < 256; ++i)
        ASSERT_EQ(host.out(0, 0, i), 0.0f) << i;
}

TEST(PlayerSync, NoFileSendsStartAndStopAtTheSameSample)
{
    auto core = makeCore(PLAYER, 256);
    core->paramValues[kFollowTransportParam].store(0.0);
    HostBlock<float> host(256, {}, {2});
    FakeEvents events;
    FakeChanges changes{FakeQueue(kPlayRecordParam, {{17, 1.0}})};
    host.data.inputParameterChanges = &changes;
    host.data.outputEvents = &events;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    ASSERT_EQ(events.added.size(), 2u);
    expectSync(events.added[0], 0x01, 17);
    expectSync(events.added[1], 0x02, 17);
    EXPECT_FALSE(core->player.playing.load());
}

TEST(PlayerSync, WithoutAnEventListPlaybackStillFollows)
{
    auto core = makeCore(PLAYER, 256);
    loadFile(*core, 2, 48000, 1000);
    HostBlock<float> host(256, {}, {2});
    host.useContext(kPlaying | kTimeValid, 0);
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_TRUE(core->player.playing.load());
    EXPECT_EQ(host.out(0, 1, 5), fileSample(5, 1));
}

TEST(PlayerSync, ResamplesByTheHostRate)
{
    auto core = makeCore(PLAYER, 512);
    loadFile(*core, 1, 44100, 44100);
    HostBlock<float> host(512, {}, {1});
    FakeEvents events;
    playerBlock(*core, host, events, 0, true);
    for (size_t i = 0; i < 512; ++i) {
        const double p = static_cast<double>(i) * (44100.0 / 48000.0);
        const auto f = static_cast<uint64_t>(p);
        const auto u = static_cast<float>(p - static_cast<double>(f));
        const float a = fileSample(f, 0);
        const float b = fileSample(f + 1, 0);
        ASSERT_EQ(host.out(0, 0, i), a + (b - a) * u) << i;
    }
}

// ---- PLAYER chasing the timeline ----

// A chasing PLAYER with a same-rate preloaded file of `frames`, placed at `anchor` if given.
std::unique_ptr<ModuleCore> chasingPlayer(uint64_t frames, std::optional<uint64_t> anchor, uint32_t rate = 48000)
{
    auto core = makeCore(PLAYER, 512);
    loadFile(*core, 2, rate, frames);
    core->paramValues[kChasePositionParam].store(1.0);
    if (anchor) {
        PreloadedAudio audio = core->player.latestAudio();
        audio.anchor = anchor;
        core->player.install(std::move(audio));
    }
    return core;
}

// One rolling block whose first sample sits at timeline position `timeline`; the continuous
// clock runs on regardless. Returns channel 0.
std::vector<float> timelineBlock(ModuleCore& core, FakeEvents& events, int64_t timeline, int32 samples = 256)
{
    HostBlock<float> host(samples, {}, {2});
    host.useContext(kTimeValid | kPlaying, core.sampleClock);
    host.context.projectTimeSamples = timeline;
    host.data.outputEvents = &events;
    EXPECT_EQ(processBlock(core, host.data), kResultOk);
    std::vector<float> out(static_cast<size_t>(samples));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = host.out(0, 0, i);
    return out;
}

// What a chasing player plays at timeline sample t: frame t - anchor, silence outside the file.
float heardAt(int64_t t, uint64_t anchor, uint64_t frames)
{
    return t >= static_cast<int64_t>(anchor) && static_cast<uint64_t>(t) - anchor < frames
               ? fileSample(static_cast<uint64_t>(t) - anchor, 0)
               : 0.0f;
}

// The transport starts anywhere: the file plays from where the timeline is, placed at its
// anchor (0 without one); silence before the anchor and after the end. A start inside the
// file fades in over its first 2 ms; one reaching frame 0 plays it exactly.
TEST(PlayerChase, StartsWhereTheTimelineIs)
{
    const struct {
        const char* name;
        std::optional<uint64_t> anchor;
        int64_t start;
        bool fadesIn;
    } cases[] = {
        {"NoAnchorStartsMidFile", std::nullopt, 4321, true},
        {"BeforeTheAnchor", 3000, 2900, false},
        {"AnchorInsideTheBlock", 3000, 2950, false},
        {"PastTheEnd", 1000, 30000, false},
        {"PreRollBeforeZero", std::nullopt, -300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto core = chasingPlayer(20000, c.anchor);
        core->sampleClock = 777777; // the continuous clock has nothing to do with it
        FakeEvents events;
        for (int64_t t = c.start; t < c.start + 2048; t += 256) {
            const std::vector<float> out = timelineBlock(*core, events, t);
            for (int64_t i = 0; i < 256; ++i) {
                const float want = heardAt(t + i, c.anchor.value_or(0), 20000);
                if (c.fadesIn && t + i - c.start < FilePlayer::kLocateFadeFrames) {
                    ASSERT_GT(out[static_cast<size_t>(i)], 0.0f) << t + i;
                    ASSERT_LT(out[static_cast<size_t>(i)], want) << t + i;
                } else {
                    ASSERT_EQ(out[static_cast<size_t>(i)], want) << t + i;
                }
            }
        }
        ASSERT_GE(events.added.size(), 1u);
        expectSync(events.added[0], 0x01, 0);
        // The editor's playhead: the file frame the next block starts at.
        const int64_t next = c.start + 2048 - static_cast<int64_t>(c.anchor.value_or(0));
        EXPECT_EQ(core->player.heardFrame.load(), next >= 0 && next < 20000 ? static_cast<uint64_t>(next) : ~uint64_t{0});
    }
}

// Random jumps of the timeline while rolling (a moved playhead, a loop): every sample outside
// the short crossfade after a jump is the file's frame for its timeline position, and inside
// it the output lies between what the old and the new position would play.
TEST(PlayerChase, FollowsRandomLocatesSampleForSample)
{
    constexpr uint64_t kFrames = 30000;
    constexpr uint64_t kAnchor = 2000;
    auto core = chasingPlayer(kFrames, kAnchor);
    FakeEvents events;
    std::mt19937 random(11);
    int64_t t = 0;
    int64_t sinceJump = 1 << 20;
    int64_t before = 0; // where the timeline would have gone on
    int jumps = 0;
    for (int block = 0; block < 300; ++block) {
        const auto samples = static_cast<int32>(FilePlayer::kLocateFadeFrames + random() % 400);
        if (block > 0 && random() % 3 == 0) {
            t = static_cast<int64_t>(random() % (kFrames + 4000));
            if (t != before) {
                sinceJump = 0;
                ++jumps;
            }
        }
        const int64_t oldT = before;
        const std::vector<float> out = timelineBlock(*core, events, t, samples);
        for (int32 i = 0; i < samples; ++i, ++sinceJump) {
            const float now = heardAt(t + i, kAnchor, kFrames);
            if (sinceJump >= FilePlayer::kLocateFadeFrames) {
                ASSERT_EQ(out[static_cast<size_t>(i)], now) << "block " << block << " sample " << i;
            } else {
                const float old = heardAt(oldT + i, kAnchor, kFrames);
                ASSERT_GE(out[static_cast<size_t>(i)], std::min(old, now) - 1e-6f);
                ASSERT_LE(out[static_cast<size_t>(i)], std::max(old, now) + 1e-6f);
            }
        }
        t += samples;
        before = t;
    }
    EXPECT_GT(jumps, 50);
}

// A loop across the end of the file: the file ends (one stop message, at its last frame's
// successor) and starts again at the loop's start, every pass the same.
TEST(PlayerChase, LoopAcrossTheEndOfTheFile)
{
    constexpr uint64_t kFrames = 20000;
    auto core = chasingPlayer(kFrames, std::nullopt);
    FakeEvents events;
    const int64_t loopStart = 18000;
    const int64_t loopEnd = 21024; // 12 blocks of 252
    for (int pass = 0; pass < 3; ++pass) {
        for (int64_t t = loopStart; t < loopEnd; t += 252) {
            const std::vector<float> out = timelineBlock(*core, events, t, 252);
            for (int64_t i = 0; i < 252; ++i) {
                if (t == loopStart && i < FilePlayer::kLocateFadeFrames)
                    continue; // the fade-in of a start inside the file, later out of the silence after the end
                ASSERT_EQ(out[static_cast<size_t>(i)], heardAt(t + i, 0, kFrames)) << "pass " << pass << " " << t + i;
            }
        }
    }
    // Start once; a stop where the file runs out on every pass.
    ASSERT_EQ(events.added.size(), 4u);
    expectSync(events.added[0], 0x01, 0);
    for (size_t k = 1; k < 4; ++k)
        expectSync(events.added[k], 0x02, static_cast<int32>((20000 - 18000) % 252));
}

// Chasing from timeline 0 is today's rendering bit for bit, resampled too; with the switch off
// (or the module's own Play switch) a start plays the file from its first frame.
TEST(PlayerChase, SameBitsAsPlayingFromTheStartAndTheSwitchTurnsItOff)
{
    for (const uint32_t rate : {48000u, 44100u}) {
        SCOPED_TRACE(rate);
        auto chase = chasingPlayer(5000, std::nullopt, rate);
        auto plain = chasingPlayer(5000, std::nullopt, rate);
        plain->paramValues[kChasePositionParam].store(0.0);
        plain->sampleClock = 123456;
        FakeEvents events;
        for (int64_t t = 0; t < 6000; t += 256) {
            const std::vector<float> a = timelineBlock(*chase, events, t);
            const std::vector<float> b = timelineBlock(*plain, events, 99999 + t); // timeline ignored
            ASSERT_EQ(a, b) << t;
        }
    }
    auto own = chasingPlayer(5000, std::nullopt);
    own->paramValues[kFollowTransportParam].store(0.0);
    own->paramValues[kPlayRecordParam].store(1.0);
    FakeEvents events;
    const std::vector<float> out = timelineBlock(*own, events, 3000);
    EXPECT_EQ(out[0], fileSample(0, 0));
}

// ---- RECORDER ----


TEST(RecorderSync, StartMessageStartsCaptureAtItsSample)
{
    TempFolder folder;
    auto core = makeCore(RECORDER, 512);
    core->recorder.prepareDestination(folder.file("take.wav"), 2, 48000);
    ASSERT_TRUE(core->recorder.ready.load());

    HostBlock<float> host(512, {2}, {2});
    host.fillInput(0, 0, [](size_t i) { return 0.001 * static_cast<double>(i % 100); });
    host.fillInput(0, 1, [](size_t i) { return -0.002 * static_cast<double>(i % 50); });
    host.useContext(kTimeValid, 5000); // host transport stopped; following it
    FakeEvents events;
    events.events = {sysexEvent(100, kSyncStartMessage, 7)};
    host.data.inputEvents = &events;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_TRUE(core->recorder.recording.load());
    EXPECT_EQ(core->recorder.startPosition.load(), 5100u);
    EXPECT_EQ(core->paramValues[kFollowTransportParam].load(), 0.0);
    EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 1.0);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(host.out(0, 1, i), host.in(0, 1, i)) << i; // passes through unchanged

    // Next block: the switch reads on, no edge; then the stop message arms the tail.
    events.events = {sysexEvent(10, kSyncStopMessage, 7)};
    host.useContext(kTimeValid, 5512);
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    EXPECT_EQ(core->recorder.stopPosition.load(), 5522u);
    EXPECT_EQ(core->recorder.silenceSamples.load(), 24000u);
    EXPECT_EQ(core->recorder.maxTailSamples.load(), 1440000u);
    EXPECT_FLOAT_EQ(core->recorder.silenceThreshold.load(), 1.0e-4f);
    EXPECT_EQ(core->paramValues[kPlayRecordParam].load(), 0.0);
    EXPECT_FALSE(core->syncRunning);
    core->recorder.stopCapture();
    core->recorder.stopWriter();
}

struct TailCase {
    double silence, maximum; // normalized 400 and 401
    uint64_t silenceSamples, maxTailSamples;
};

TEST(RecorderSync, FallingEdgeHandsOverTheTailSettings)
{
    const std::vector<TailCase> cases = {
        {0.05, 1.0 / 120.0, 24000, 1440000},
        {0.0, 0.0, 480, 480},
        {1.0, 1.0, 480000, 172800000},
        {0.0001, 0.000001, 480, 480},
    };
    for (const auto& c : cases) {
        auto core = makeCore(RECORDER, 256);
        core->recorder.sampleRate.store(48000); // the take's rate; no destination needed here
        core->paramValues[kTailSilenceTimeParam].store(c.silence);
        core->paramValues[kMaximumTailParam].store(c.maximum);
        HostBlock<float> host(256, {2}, {2});
        host.useContext(kTimeValid | kPlaying, 1000);
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        host.useContext(kTimeValid, 1256);
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        EXPECT_EQ(core->recorder.stopPosition.load(), 1256u) << c.silence;
        EXPECT_EQ(core->recorder.silenceSamples.load(), c.silenceSamples) << c.silence;
        EXPECT_EQ(core->recorder.maxTailSamples.load(), c.maxTailSamples) << c.maximum;
    }
}

// Host transport on, then off: the take holds exactly the input from the start of the
// transport, and the tail ends after the (shortest) silence run.
TEST(RecorderSync, TakeHoldsTheInputFromTheTransportStart)
{
    TempFolder folder;
    auto core = makeCore(RECORDER, 256);
    core->paramValues[kTailSilenceTimeParam].store(0.0); // 480 frames of silence end the tail
    core->recorder.prepareDestination(folder.file("take.wav"), 2, 48000);
    HostBlock<double> host(256, {2}, {2});
    auto input = [](uint64_t t, size_t c) { return c == 0 ? 0.25 + 1e-4 * static_cast<double>(t % 1000) : -0.5; };
    int64_t clock = 10000;
    for (int block = 0; block < 12; ++block, clock += 256) {
        const bool playing = block >= 2 && block < 6;
        for (size_t c = 0; c < 2; ++c)
            host.fillInput(0, c, [&](size_t i) { return block < 6 ? input(static_cast<uint64_t>(clock) + i, c) : 0.0; });
        host.useContext(kTimeValid | (playing ? kPlaying : 0u), clock);
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    }
    EXPECT_FALSE(core->recorder.recording.load());
    core->recorder.stopWriter();
    const PreloadedAudio take = loadWav(folder.file("take.wav"), kPreloadLimitBytes);
    ASSERT_EQ(take.channels, 2u);
    // The frame completing the 480-frame silent run is not written.
    ASSERT_EQ(take.frames(), 4u * 256u + 479u);
    for (uint64_t f = 0; f < take.frames(); ++f) {
        const uint64_t t = 10000 + 512 + f;
        for (uint32_t c = 0; c < 2; ++c) {
            const float expected = f < 1024 ? static_cast<float>(input(t, c)) : 0.0f;
            ASSERT_EQ(take.samples[f * 2 + c], expected) << f << " " << c;
        }
    }
}

// The time stamp read straight from the file's "bext" chunk (EBU Tech 3285: TimeReference is
// the two 32-bit halves at body offsets 338 and 342); none when the file has no such chunk.
std::optional<uint64_t> timeReferenceOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (std::memcmp(&b[at], "bext", 4) == 0 && u32(at + 4) >= 346 && at + 8 + 346 <= b.size())
            return uint64_t{u32(at + 8 + 338)} | uint64_t{u32(at + 8 + 342)} << 32;
    }
    return std::nullopt;
}

struct StampCase {
    const char* name;
    int how;        // 0 host transport, 1 own switch at offset 200, 2 sync message at offset 300
    double stamp;   // "Timestamp takes (BWF)"
    std::optional<uint64_t> timeReference;
};

// The take's time stamp is the timeline position (projectTimeSamples) of its first frame, not
// the continuous clock, however the take starts; with the switch off there is none.
TEST(RecorderSync, TakeIsStampedWithItsTimelinePosition)
{
    const std::vector<StampCase> cases = {
        {"transport", 0, 1.0, 96000},
        {"switch", 1, 1.0, 96200},
        {"sync", 2, 1.0, 96300},
        {"off", 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto core = makeCore(RECORDER, 512);
        core->paramValues[kTimestampTakesParam].store(c.stamp);
        core->paramValues[kFollowTransportParam].store(c.how == 0 ? 1.0 : 0.0);
        core->recorder.timestampNewTakes.store(true); // armed stamped: the start decides
        core->recorder.prepareDestination(folder.file("take.wav"), 1, 48000);
        HostBlock<float> host(512, {1}, {1});
        host.fillInput(0, 0, [](size_t i) { return 0.5 + 1e-4 * static_cast<double>(i); });
        host.useContext(kTimeValid | (c.how == 0 ? kPlaying : 0u), 777000); // clock far from the timeline
        host.context.projectTimeSamples = 96000;
        FakeChanges changes{FakeQueue(kPlayRecordParam, {{200, 1.0}})};
        FakeEvents events;
        events.events = {sysexEvent(300, kSyncStartMessage, 7)};
        if (c.how == 1)
            host.data.inputParameterChanges = &changes;
        if (c.how == 2)
            host.data.inputEvents = &events;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        ASSERT_TRUE(core->recorder.recording.load());
        core->recorder.stopCapture();
        core->recorder.stopWriter();
        const auto path = toFsPath(folder.file("take.wav"));
        EXPECT_EQ(timeReferenceOf(path), c.timeReference);
        const PreloadedAudio take = loadWav(folder.file("take.wav"), kPreloadLimitBytes);
        EXPECT_EQ(take.frames(), 512u - (c.how == 1 ? 200u : c.how == 2 ? 300u : 0u));
    }
}

// RECORDER's take light: lit by a clip while a take records, never by one before it, latched
// for the take and dark again when the next take starts.
TEST(RecorderSync, TakeClipLightCoversOneTake)
{
    TempFolder folder;
    auto core = makeCore(RECORDER, 64);
    core->paramValues[kFollowTransportParam].store(0.0);
    HostBlock<float> host(64, {1}, {1});
    host.useContext(kTimeValid, 0);
    host.fillInput(0, 0, [](size_t) { return 1.0f; });
    ASSERT_EQ(processBlock(*core, host.data), kResultOk); // armed nothing, recording nothing
    EXPECT_FALSE(core->meters.takeClipped.load());

    for (const char* take : {"one.wav", "two.wav"}) {
        SCOPED_TRACE(take);
        core->recorder.prepareDestination(folder.file(take), 1, 48000);
        host.fillInput(0, 0, [](size_t) { return 0.5f; });
        FakeChanges changes{FakeQueue(kPlayRecordParam, {{0, 1.0}})};
        host.data.inputParameterChanges = &changes;
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        host.data.inputParameterChanges = nullptr;
        ASSERT_TRUE(core->recorder.recording.load());
        EXPECT_FALSE(core->meters.takeClipped.load()); // the last take's clip is not this one's
        host.fillInput(0, 0, [](size_t i) { return i == 9 ? -1.0f : 0.5f; });
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        host.fillInput(0, 0, [](size_t) { return 0.5f; });
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        EXPECT_TRUE(core->meters.takeClipped.load());
        core->paramValues[kPlayRecordParam].store(0.0);
        ASSERT_EQ(processBlock(*core, host.data), kResultOk);
        core->recorder.stopCapture();
        core->recorder.stopWriter();
    }
}

// A clip just before a take starts, in the same block or a few blocks earlier, is not the take's.
TEST(RecorderSync, AClipJustBeforeTheTakeIsNotTheTakes)
{
    TempFolder folder;
    auto core = makeCore(RECORDER, 64);
    core->paramValues[kFollowTransportParam].store(0.0);
    HostBlock<float> host(64, {1}, {1});
    host.useContext(kTimeValid, 0);
    host.fillInput(0, 0, [](size_t) { return 0.5f; });
    ASSERT_EQ(processBlock(*core, host.data), kResultOk);
    host.fillInput(0, 0, [](size_t i) { return i == 3 ? 1.0f : 0.5f; });
    ASSERT_EQ(processBlock(*core, host.data), kResultOk); // no look since: its keys wait
    core->recorder.prepareDestination(folder.file("take.wav"), 1, 48000);
    host.fillInput(0, 0, [](size_t i) { return i == 9 ? -1.0f : 0.5f; });
    FakeChanges changes{FakeQueue(kPlayRecordParam, {{32, 1.0}})};
    host.data.inputParameterChanges = &changes;
    ASSERT_EQ(processBlock(*core, host.data), kResultOk); // starts at sample 32
    host.data.inputParameterChanges = nullptr;
    ASSERT_TRUE(core->recorder.recording.load());
    EXPECT_FALSE(core->meters.takeClipped.load());
    EXPECT_EQ(core->meters.take(MeterSide::Input, 0, 0), 1.0f); // the meter showed both clips
    core->recorder.stopCapture();
    core->recorder.stopWriter();
}

// ---- PLAYER's fades at stops and starts ----

// A 0.5-amplitude 1 kHz tone at 48 kHz: 48 frames a period.
float tone(uint64_t f)
{
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(f % 48) / 48.0));
}

// The tone's own largest step between two frames.
double toneStep()
{
    double step = 0.0;
    for (uint64_t f = 0; f < 48; ++f)
        step = std::max(step, std::fabs(static_cast<double>(tone(f + 1)) - static_cast<double>(tone(f))));
    return step;
}

constexpr uint64_t kToneFrames = 96000;

void writeToneWav(const std::filesystem::path& path)
{
    const auto bytes = static_cast<uint32_t>(kToneFrames * sizeof(float));
    std::vector<uint8_t> file = makeTakeHeader(1, 48000, bytes, nullptr);
    std::vector<float> samples(kToneFrames);
    for (uint64_t f = 0; f < kToneFrames; ++f)
        samples[f] = tone(f);
    const auto* raw = reinterpret_cast<const uint8_t*>(samples.data());
    file.insert(file.end(), raw, raw + bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
}

enum class Source { kPreloaded, kStreamedOffline, kStreamedWaiting };

struct FadeBlock {
    bool playing;     // the transport's state, or the module's own switch from switchAt on
    int64_t timeline; // projectTimeSamples of the block's first sample
    int32 samples;
    int32 switchAt = 0;
};

struct FadeCase {
    const char* name;
    Source source;
    bool doubles;
    bool chase;
    bool ownSwitch;
    std::vector<FadeBlock> blocks;
    // kStreamedWaiting: the reader is held from block holdAt and let go before block releaseAt.
    size_t holdAt = 0;
    size_t releaseAt = 0;
};

struct Edge {
    size_t block;
    int32_t command;
    int32 offset;
    bool operator==(const Edge&) const = default;
};

struct FadeRun {
    std::vector<double> out; // channel 0 of every block, one after the other
    std::vector<Edge> edges;
    std::string status;
};

template <typename S>
FadeRun runFades(const FadeCase& c, const std::u16string& wav)
{
    FadeRun run;
    auto core = makeCore(PLAYER, 512);
    std::atomic<bool> hold{false};
    if (c.source == Source::kPreloaded) {
        PreloadedAudio audio;
        audio.channels = 1;
        audio.sampleRate = 48000;
        for (uint64_t f = 0; f < kToneFrames; ++f)
            audio.samples.push_back(tone(f));
        core->player.install(std::move(audio));
    } else {
        core->player.preloadLimitBytes = 1000;
        StreamOptions options;
        if (c.source == Source::kStreamedOffline) {
            options.headSeconds = 0.01; // small pages after a short head: every stop reads the ring
            options.pagesPerSecond = 480;
            options.ringSeconds = 0.02;
        } else {
            options.headSeconds = 0.5; // rolling in the head; the jump's page is far from the ring
            options.pagesPerSecond = 480;
            options.ringSeconds = 0.05;
            options.hold = &hold;
        }
        core->player.streamOptions = options;
        core->player.offline.store(c.source == Source::kStreamedOffline);
        core->player.load(wav);
        EXPECT_TRUE(core->player.overview().streamed);
    }
    core->paramValues[kChasePositionParam].store(c.chase ? 1.0 : 0.0);
    core->paramValues[kFollowTransportParam].store(c.ownSwitch ? 0.0 : 1.0);
    bool on = false;
    for (size_t b = 0; b < c.blocks.size(); ++b) {
        const FadeBlock& block = c.blocks[b];
        if (c.source == Source::kStreamedWaiting && b == c.holdAt)
            hold.store(true);
        if (c.source == Source::kStreamedWaiting && b == c.releaseAt) {
            hold.store(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        HostBlock<S> host(block.samples, {}, {2});
        host.useContext(kTimeValid | (!c.ownSwitch && block.playing ? kPlaying : 0u), core->sampleClock);
        host.context.projectTimeSamples = block.timeline;
        host.data.processMode = c.source == Source::kStreamedOffline ? kOffline : kRealtime;
        FakeEvents events;
        host.data.outputEvents = &events;
        FakeChanges changes;
        if (c.ownSwitch && block.playing != on)
            changes.add(FakeQueue(kPlayRecordParam, {{block.switchAt, block.playing ? 1.0 : 0.0}}));
        on = block.playing;
        host.data.inputParameterChanges = &changes;
        EXPECT_EQ(processBlock(*core, host.data), kResultOk);
        for (const Event& e : events.added)
            run.edges.push_back({b, syncCommand(e), e.sampleOffset});
        for (size_t i = 0; i < static_cast<size_t>(block.samples); ++i) {
            EXPECT_EQ(host.out(0, 1, i), host.out(0, 0, i)); // the mono file on both sides
            run.out.push_back(static_cast<double>(host.out(0, 0, i)));
        }
    }
    run.status = core->player.streamStatus();
    return run;
}

// `count` blocks of `samples`, the transport playing or not, the timeline running on from `from`.
std::vector<FadeBlock> blocksFrom(bool playing, int64_t from, int count, int32 samples = 64)
{
    std::vector<FadeBlock> blocks;
    for (int k = 0; k < count; ++k)
        blocks.push_back({playing, from + k * samples, samples});
    return blocks;
}

std::vector<FadeBlock> joined(std::initializer_list<std::vector<FadeBlock>> parts)
{
    std::vector<FadeBlock> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Stops, starts inside the file and jumps never click: no step between two output samples is
// larger than the tone's own (plus 10 %). The sync messages stay at the edges' samples, and
// after a stop the sound goes on from the file, fading to silence within 2 ms. Stops fall where
// the tone is far from 0, starts where it would begin far from 0.
TEST(PlayerFades, NoClickAtStopsStartsAndJumps)
{
    TempFolder folder;
    writeToneWav(folder.dir / "tone.wav");
    const std::u16string wav = folder.file("tone.wav");
    // Timeline 10640 and 1280 lie 32 frames into a period (-0.43), 30010 ten frames (0.48).
    const auto rolling = blocksFrom(true, 10000, 10);
    const auto stoppedThere = blocksFrom(false, 30010, 3);
    const auto there = blocksFrom(true, 30010, 6);
    const auto fromTheTop = blocksFrom(true, 0, 20);
    const auto stopped = blocksFrom(false, 0, 4);
    const std::vector<FadeCase> cases = {
        {"StopWhilePlaying", Source::kPreloaded, false, false, false, joined({fromTheTop, stopped})},
        {"StopWhilePlaying64", Source::kPreloaded, true, false, false, joined({fromTheTop, stopped})},
        {"StopWhileStreamedOffline", Source::kStreamedOffline, false, false, false, joined({fromTheTop, stopped})},
        {"OwnSwitchStopsInsideTheBlock", Source::kPreloaded, false, false, true,
         {{true, 0, 512, 0}, {true, 512, 512}, {false, 1024, 512, 300}, {false, 1536, 512}}},
        {"ArdourLocate", Source::kPreloaded, false, true, false, joined({rolling, stoppedThere, there})},
        {"ArdourLocate64", Source::kPreloaded, true, true, false, joined({rolling, stoppedThere, there})},
        {"ArdourLocateStreamedOffline", Source::kStreamedOffline, false, true, false,
         joined({rolling, stoppedThere, there})},
        {"ArdourLocateStreamedWaitsForItsPage", Source::kStreamedWaiting, false, true, false,
         joined({rolling, stoppedThere, there}), 10, 15},
        {"ChasedStartInsideTheFile", Source::kPreloaded, false, true, false, joined({stoppedThere, there})},
        {"ChasedStartInsideTheStreamedFile", Source::kStreamedOffline, false, true, false,
         joined({stoppedThere, there})},
        {"LocateWhileRolling", Source::kPreloaded, false, true, false, joined({rolling, there})},
        {"RestartDuringTheFadeOut", Source::kPreloaded, false, true, false,
         joined({rolling, blocksFrom(false, 30010, 1, 32), there})},
        {"RestartFromTheTopDuringTheFadeOut", Source::kPreloaded, false, false, false,
         joined({fromTheTop, blocksFrom(false, 0, 1, 32), fromTheTop})},
        {"StopDuringTheFadeIn", Source::kPreloaded, false, true, false,
         joined({stoppedThere, blocksFrom(true, 30010, 1, 50), stopped})},
    };
    const double limit = toneStep() * 1.1;
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FadeRun run = c.doubles ? runFades<double>(c, wav) : runFades<float>(c, wav);
        double largest = 0.0;
        size_t at = 0;
        for (size_t i = 1; i < run.out.size(); ++i) {
            const double step = std::fabs(run.out[i] - run.out[i - 1]);
            if (step > largest) {
                largest = step;
                at = i;
            }
        }
        EXPECT_LE(largest, limit) << "at output sample " << at;
        if (c.source == Source::kStreamedWaiting) {
            EXPECT_NE(run.status.find("locate waits"), std::string::npos) << run.status;
        }

        // One message at every edge of the run state, at its sample.
        std::vector<Edge> want;
        std::vector<size_t> stops; // output samples where a stop falls
        size_t sample = 0;
        bool on = false;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            const FadeBlock& block = c.blocks[b];
            if (block.playing != on) {
                want.push_back({b, block.playing ? 1 : 2, block.switchAt});
                if (!block.playing)
                    stops.push_back(sample + static_cast<size_t>(block.switchAt));
            }
            on = block.playing;
            sample += static_cast<size_t>(block.samples);
        }
        EXPECT_EQ(run.edges, want);
        // After a stop: the file goes on (the tone is far from 0 there), then silence from 2 ms
        // on, as long as nothing starts again.
        for (const size_t s : stops) {
            EXPECT_GT(std::fabs(run.out[s]), 0.1) << "stop at " << s;
            // Until the next block that plays, if any.
            size_t end = run.out.size();
            for (size_t b = 0, first = 0; b < c.blocks.size(); first += static_cast<size_t>(c.blocks[b].samples), ++b) {
                if (first > s && c.blocks[b].playing) {
                    end = first;
                    break;
                }
            }
            for (size_t i = s + FilePlayer::kLocateFadeFrames; i < end; ++i)
                ASSERT_EQ(run.out[i], 0.0) << "after the stop at " << s << ", sample " << i;
        }
    }
}

// A start at the file's first frame is the file itself from its first sample, chasing from
// timeline 0 or not.
TEST(PlayerFades, StartAtTheFirstFrameIsExact)
{
    TempFolder folder;
    writeToneWav(folder.dir / "tone.wav");
    for (const bool chase : {false, true}) {
        for (const Source source : {Source::kPreloaded, Source::kStreamedOffline}) {
            SCOPED_TRACE(testing::Message() << "chase " << chase << ", streamed " << (source != Source::kPreloaded));
            const FadeCase c{"", source, false, chase, false,
                             joined({blocksFrom(false, 0, 1), blocksFrom(true, 0, 12)})};
            const FadeRun run = runFades<float>(c, folder.file("tone.wav"));
            for (size_t i = 64; i < run.out.size(); ++i)
                ASSERT_EQ(run.out[i], static_cast<double>(tone(i - 64))) << i;
        }
    }
}

} // namespace
} // namespace kestravel::plugins::test
