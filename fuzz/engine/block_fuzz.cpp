// The block frame under libFuzzer: random kinds, set-ups and tables of channel loops, random
// ProcessData (counts, null pointers, huge offsets, non-finite samples, lying queue and event
// counts, malformed sync messages) into processBlock. Every buffer is allocated to exactly its
// declared size, so AddressSanitizer catches any access past it. The result code, the clock,
// the written samples and the silence flags are checked against the rules.

#include "engine/block_processor.h"
#include "engine/channel_kernels.h"
#include "engine/engine_state.h"
#include "engine/module_core.h"
#include "fileaudio/preloaded_audio.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kestravel::plugins;

// Aborting makes libFuzzer record the input as a crash. The do/while wrapper lets the macro stand
// as one statement after an unbraced if.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition))                                                                       \
            std::abort();                                                                       \
    } while (0)

// The fake host objects live on runBlock's stack. addRef and release only return 1 and never free
// them, and queryInterface refuses every interface and nulls the out pointer.
template <typename Interface>
class Uncounted : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One scripted queue point. result is what getPoint returns for it, so a kResultFalse point still
// hands back an offset and value the module has to disregard.
struct Point {
    int32 offset;
    double value;
    tresult result;
};

// Counts may claim more (or fewer) entries than exist; indices past the real ones fail.
class Queue final : public Uncounted<IParamValueQueue> {
public:
    ParamID id = 0;
    int32 claimed = 0;
    std::vector<Point> points;
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return claimed; }
    // An index past the stored points, reachable when claimed overstates the count, answers
    // kInvalidArgument and writes neither output.
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || static_cast<size_t>(index) >= points.size())
            return kInvalidArgument;
        offset = points[static_cast<size_t>(index)].offset;
        value = points[static_cast<size_t>(index)].value;
        return points[static_cast<size_t>(index)].result;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

// getParameterCount reports claimed, not the vector size. An index outside queues, or a null entry
// in it, answers with a null queue.
class Changes final : public Uncounted<IParameterChanges> {
public:
    int32 claimed = 0;
    std::vector<std::unique_ptr<Queue>> queues; // null entries are null answers
    int32 PLUGIN_API getParameterCount() override { return claimed; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        if (index < 0 || static_cast<size_t>(index) >= queues.size())
            return nullptr;
        return queues[static_cast<size_t>(index)].get();
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

// Serves both as the input event list and as the list the module emits into. getEvent answers with
// the per-index entry of results, so a listed event can still come back as kResultFalse.
class Events final : public Uncounted<IEventList> {
public:
    int32 claimed = 0;
    std::vector<Event> events;
    std::vector<tresult> results;
    std::vector<std::vector<uint8>> payloads; // each exactly its declared size
    int added = 0;
    int32 PLUGIN_API getEventCount() override { return claimed; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override
    {
        if (index < 0 || static_cast<size_t>(index) >= events.size())
            return kInvalidArgument;
        e = events[static_cast<size_t>(index)];
        return results[static_cast<size_t>(index)];
    }
    tresult PLUGIN_API addEvent(Event& e) override
    {
        // What the module emits must be a well-formed message inside the block.
        FUZZ_CHECK(e.type == Event::kDataEvent && e.data.size == 7 && e.data.bytes != nullptr);
        FUZZ_CHECK(e.data.bytes[0] == 0xF0 && e.data.bytes[6] == 0xF7);
        // blockSamples is the clamped block length, so in a block of zero or invalid length any
        // emitted event fails this check.
        FUZZ_CHECK(e.sampleOffset >= 0 && e.sampleOffset < blockSamples);
        ++added;
        return kResultOk;
    }
    // runBlock sets this before the call; it stays 0 otherwise.
    int32 blockSamples = 0;
};

// Six of the eight picks are special values: NaN, both infinities, magnitudes near or past the
// float range, a double subnormal and zero. The other two give an ordinary value in [-2, 2].
double sampleValue(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return in.ConsumeBool() ? 1.0e300 : 3.0e38;
    case 4: return 1.0e-310;
    case 5: return 0.0;
    default: return in.ConsumeFloatingPointInRange<double>(-2.0, 2.0);
    }
}

// Seven times in ten the result is in 0..typical. Otherwise it is -1 to -6, 65 to 68 just past the
// 64-bus limit, or INT32_MAX.
int32 count(FuzzedDataProvider& in, int32 typical)
{
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return -1 - in.ConsumeIntegralInRange<int32>(0, 5);
    case 1: return 65 + in.ConsumeIntegralInRange<int32>(0, 3);
    case 2: return std::numeric_limits<int32>::max();
    default: return in.ConsumeIntegralInRange<int32>(0, typical);
    }
}

// The AudioBusBuffers only borrow these arrays and buffers, so a HostBuses has to outlive the
// processBlock call.
template <typename S>
struct HostBuses {
    std::vector<AudioBusBuffers> buses;
    std::vector<std::unique_ptr<S*[]>> pointerArrays;
    std::vector<std::unique_ptr<S[]>> channels;
    std::vector<std::vector<S*>> written; // output channel pointers the module may write
};

// Buses for a block of n samples; n <= 0 gets buffers of one sample that must stay untouched.
template <typename S>
void makeBuses(FuzzedDataProvider& in, HostBuses<S>& host, int32 declared, int32 samples,
               bool fill)
{
    // The vector never holds more than 64 buses, even for a declared count of INT32_MAX. A module
    // that trusted such a count and read a 65th bus would step past this allocation, where
    // AddressSanitizer stops it.
    const int32 built = std::clamp(declared, 0, 64);
    host.buses.resize(static_cast<size_t>(built));
    host.written.resize(static_cast<size_t>(built));
    // With an out-of-range or zero block length, each buffer still gets one sample, so every
    // non-null channel pointer is real memory.
    const size_t length = samples > 0 ? static_cast<size_t>(samples) : 1;
    for (int32 b = 0; b < built; ++b) {
        AudioBusBuffers& bus = host.buses[static_cast<size_t>(b)];
        // One bus in sixteen draws its channel count from count(), which may be negative or over
        // 64.
        bus.numChannels = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? count(in, 66)
                                                                       : in.ConsumeIntegralInRange<int32>(0, 3);
        bus.silenceFlags = in.ConsumeIntegral<uint64>();
        // channelBuffers32 and channelBuffers64 share a union in AudioBusBuffers, so this also
        // leaves the 64-bit pointer null for skipped buses.
        bus.channelBuffers32 = nullptr;
        // Buses with an impossible count, and one valid bus in sixteen, keep a null channel array.
        if (bus.numChannels < 0 || bus.numChannels > 64 || in.ConsumeIntegralInRange<int>(0, 15) == 0)
            continue; // invalid count, or no array at all
        auto pointers = std::make_unique<S*[]>(static_cast<size_t>(bus.numChannels));
        for (int32 c = 0; c < bus.numChannels; ++c) {
            pointers[static_cast<size_t>(c)] = nullptr;
            // One channel in sixteen is a null pointer inside an otherwise real array.
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
                continue;
            auto buffer = std::make_unique<S[]>(length);
            for (size_t i = 0; i < length; ++i)
                buffer[i] = fill ? static_cast<S>(sampleValue(in)) : S(7);
            pointers[static_cast<size_t>(c)] = buffer.get();
            host.channels.push_back(std::move(buffer));
        }
        if constexpr (std::is_same_v<S, float>)
            bus.channelBuffers32 = pointers.get();
        else
            bus.channelBuffers64 = pointers.get();
        // The host's pointers are kept apart from the bus, so the checks later read the very
        // buffers the host handed over.
        for (int32 c = 0; c < bus.numChannels; ++c)
            host.written[static_cast<size_t>(b)].push_back(pointers[static_cast<size_t>(c)]);
        host.pointerArrays.push_back(std::move(pointers));
    }
}

// Builds one ProcessData from fuzz bytes and predicts, from the data alone, whether processBlock
// must accept it and where the clock must land. It then makes the call and checks the result code,
// the clock, every rendered sample and the silence masks.
template <typename S>
void runBlock(FuzzedDataProvider& in, ModuleCore& core, int32 sampleSize)
{
    ProcessData data;
    data.symbolicSampleSize = sampleSize;
    // One block in eight takes its length from count(), so it can be negative, one or two past
    // maxBlockSize, or INT32_MAX.
    data.numSamples = in.ConsumeIntegralInRange<int>(0, 7) == 0
                          ? count(in, core.maxBlockSize + 2)
                          : in.ConsumeIntegralInRange<int32>(0, core.maxBlockSize);
    // samples is the length the host actually allocates for; an out-of-range numSamples maps to 0,
    // which keeps buffers and offsets small.
    const int32 samples = data.numSamples >= 0 && data.numSamples <= core.maxBlockSize ? data.numSamples : 0;
    data.numInputs = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? count(in, 66)
                                                                : in.ConsumeIntegralInRange<int32>(0, 3);
    data.numOutputs = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? count(in, 66)
                                                                 : in.ConsumeIntegralInRange<int32>(0, 4);
    HostBuses<S> inputs, outputs;
    makeBuses(in, inputs, data.numInputs, samples, true);
    makeBuses(in, outputs, data.numOutputs, samples, false);
    // A null bus array paired with a nonzero count is one of the blocks the module must refuse.
    data.inputs = inputs.buses.empty() || in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : inputs.buses.data();
    data.outputs = outputs.buses.empty() || in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : outputs.buses.data();

    Changes changes;
    if (in.ConsumeBool()) {
        const int32 queues = in.ConsumeIntegralInRange<int32>(0, 6);
        for (int32 q = 0; q < queues; ++q) {
            // One queue slot in eight is a null queue.
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
                changes.queues.push_back(nullptr);
                continue;
            }
            auto queue = std::make_unique<Queue>();
            // Half the ids fall in 0..700 and half anywhere in the ParamID range.
            queue->id = in.ConsumeBool() ? in.ConsumeIntegralInRange<ParamID>(0, 700) : in.ConsumeIntegral<ParamID>();
            const int32 points = in.ConsumeIntegralInRange<int32>(0, 6);
            for (int32 k = 0; k < points; ++k) {
                // Most offsets run from -1 to one past the block end; one in eight is any int32.
                const int32 offset = in.ConsumeIntegralInRange<int>(0, 7) == 0
                                         ? in.ConsumeIntegral<int32>()
                                         : in.ConsumeIntegralInRange<int32>(-1, samples + 1);
                const double value = in.ConsumeBool() ? sampleValue(in) : in.ConsumeProbability<double>();
                queue->points.push_back({offset, value, in.ConsumeIntegralInRange<int>(0, 7) == 0 ? kResultFalse : kResultOk});
            }
            // One queue in eight reports a point count that may overstate, understate or be
            // negative.
            queue->claimed = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? count(in, 8) : points;
            changes.queues.push_back(std::move(queue));
        }
        changes.claimed = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? count(in, 8) : queues;
        data.inputParameterChanges = &changes;
    }

    Events events;
    events.blockSamples = samples;
    if (in.ConsumeBool()) {
        const int32 n = in.ConsumeIntegralInRange<int32>(0, 4);
        events.payloads.reserve(static_cast<size_t>(n));
        for (int32 e = 0; e < n; ++e) {
            Event ev;
            std::memset(&ev, 0, sizeof(ev));
            // Bus indices from -1 to 2 and out-of-range offsets give events outside any bus or
            // outside the block.
            ev.busIndex = in.ConsumeIntegralInRange<int32>(-1, 2);
            ev.sampleOffset = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegral<int32>()
                                                                        : in.ConsumeIntegralInRange<int32>(-1, samples);
            // Half the events are data events and the rest carry random type codes; the data
            // subtype is zero half the time.
            ev.type = in.ConsumeBool() ? static_cast<uint16>(Event::kDataEvent) : in.ConsumeIntegral<uint16>();
            ev.data.type = in.ConsumeBool() ? 0u : in.ConsumeIntegral<uint32>();
            const auto size = in.ConsumeIntegralInRange<uint32>(0, 9);
            std::vector<uint8> payload(size);
            for (uint32 i = 0; i < size; ++i) {
                // Each byte comes from this template or is drawn at random, so a payload may match
                // it entirely or differ in any byte.
                static const uint8 message[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7, 0x00, 0x00};
                payload[i] = in.ConsumeBool() ? message[i] : in.ConsumeIntegral<uint8>();
            }
            // A 7-byte payload sometimes has its sixth byte replaced by a value from 0 to 3.
            if (size == 7 && in.ConsumeBool())
                payload[5] = in.ConsumeIntegralInRange<uint8>(0, 3);
            events.payloads.push_back(std::move(payload));
            // The declared size is never larger than the payload but is sometimes shorter. bytes
            // is null for an empty payload and for one event in eight, even when its declared size
            // is nonzero.
            ev.data.size = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? in.ConsumeIntegralInRange<uint32>(0, size) : size;
            ev.data.bytes = in.ConsumeIntegralInRange<int>(0, 7) == 0 || size == 0 ? nullptr : events.payloads.back().data();
            events.events.push_back(ev);
            events.results.push_back(in.ConsumeIntegralInRange<int>(0, 7) == 0 ? kResultFalse : kResultOk);
        }
        events.claimed = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? count(in, 8) : n;
        data.inputEvents = &events;
    }
    Events emitted;
    emitted.blockSamples = samples;
    // Only half the blocks get an output list. Whatever the module emits into it is checked inside
    // addEvent.
    if (in.ConsumeBool())
        data.outputEvents = &emitted;

    ProcessContext context;
    // Zeroed so the context holds defined values; processContext stays null unless the branch
    // below runs.
    std::memset(&context, 0, sizeof(context));
    if (in.ConsumeBool()) {
        context.state = in.ConsumeIntegral<uint32>();
        // Continuous time is either any int64, negatives included, or a value from -10 to 2^20.
        context.continousTimeSamples = in.ConsumeBool() ? in.ConsumeIntegral<int64>()
                                                        : in.ConsumeIntegralInRange<int64>(-10, 1 << 20);
        data.processContext = &context;
    }

    // The rules, worked out before the call.
    bool valid = data.numSamples >= 0 && data.numSamples <= core.maxBlockSize && data.numInputs >= 0 &&
                 data.numInputs <= 64 && data.numOutputs >= 0 && data.numOutputs <= 64 &&
                 (data.numInputs == 0 || data.inputs != nullptr) && (data.numOutputs == 0 || data.outputs != nullptr);
    // Casting the count to unsigned makes a negative count fail the same test as one over 64.
    // These loops index only arrays already known to be non-null and at most 64 long.
    for (int32 b = 0; valid && b < data.numInputs; ++b)
        valid = static_cast<uint32>(data.inputs[b].numChannels) <= 64u;
    for (int32 b = 0; valid && b < data.numOutputs; ++b)
        valid = static_cast<uint32>(data.outputs[b].numChannels) <= 64u;
    // The clock follows the host's continuous time forward (past the shift earlier jumps back
    // left) and never moves back.
    int64 clock = core.sampleClock;
    // The host time counts only when the context flags it valid and it is not negative. With
    // sampleClock 1000, hostTimeShift 200 and continuous time 500, the candidate 700 leaves the
    // clock at 1000; a continuous time of 5000 moves it to 5200. A sum past INT64_MAX saturates.
    if (valid && data.processContext && (context.state & ProcessContext::kContTimeValid) &&
        context.continousTimeSamples >= 0) {
        const int64 top = std::numeric_limits<int64>::max();
        const int64 host = context.continousTimeSamples;
        clock = std::max(clock, host > top - core.hostTimeShift ? top : host + core.hostTimeShift);
    }
    // An empty valid block renders nothing but must still succeed and move the clock.
    const bool renders = valid && data.numSamples > 0;
    // Only kSample32 and kSample64 are known sizes. An unknown size is refused in a block that
    // renders, but a valid empty block succeeds whatever the size.
    const bool knownSize = sampleSize == kSample32 || sampleSize == kSample64;
    // Saved so a block that renders nothing can be shown to leave every silence mask as the host
    // set it.
    std::vector<uint64> flagsBefore;
    for (auto& bus : outputs.buses)
        flagsBefore.push_back(bus.silenceFlags);

    const tresult result = processBlock(core, data);

    // For a block refused as invalid, only the result code is checked.
    if (!valid) {
        FUZZ_CHECK(result == kInvalidArgument);
        return;
    }
    if (renders && !knownSize) {
        FUZZ_CHECK(result == kInvalidArgument);
        return;
    }
    FUZZ_CHECK(result == kResultOk);
    // A saturating add: a clock of INT64_MAX - 10 followed by 64 samples must stop at INT64_MAX.
    const int64 expected = clock > std::numeric_limits<int64>::max() - data.numSamples
                               ? std::numeric_limits<int64>::max()
                               : clock + data.numSamples;
    FUZZ_CHECK(core.sampleClock == expected);
    for (int32 b = 0; b < data.numOutputs && renders; ++b) {
        const AudioBusBuffers& bus = data.outputs[b];
        uint64 mayBeSet = 0;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            const S* channel = outputs.written[static_cast<size_t>(b)].empty()
                                   ? nullptr
                                   : outputs.written[static_cast<size_t>(b)][static_cast<size_t>(c)];
            // Null channels and buses without an array are skipped. Because the two pointers share
            // a union, this one test covers both sample sizes.
            if (channel == nullptr || bus.channelBuffers32 == nullptr)
                continue;
            bool allZero = true;
            for (int32 i = 0; i < data.numSamples; ++i) {
                FUZZ_CHECK(std::isfinite(channel[i])); // never NaN or infinite, never left at 7
                FUZZ_CHECK(channel[i] != S(7));
                allZero = allZero && channel[i] == S(0);
            }
            // mayBeSet collects the bits of checked all-zero channels. Bits of skipped channels,
            // and any bit at or past numChannels, must therefore stay clear.
            if (allZero)
                mayBeSet |= uint64{1} << c;
            FUZZ_CHECK(((bus.silenceFlags >> c) & 1u) == (allZero ? 1u : 0u));
        }
        FUZZ_CHECK((bus.silenceFlags & ~mayBeSet) == 0);
    }
    // Invalid blocks have already returned, so this covers only valid blocks of zero samples,
    // which must leave every silence mask untouched.
    if (!renders)
        for (size_t b = 0; b < outputs.buses.size(); ++b)
            FUZZ_CHECK(outputs.buses[b].silenceFlags == flagsBefore[b]);
}

// One module per kind code, reused: constructing one (its recorder ring and the engine's
// tables) costs more than a fuzz run. Everything a run depends on is reset first; the engine's
// own caches are keyed by the values they hold, so a reused module behaves as a new one.
ModuleCore& moduleFor(int32 code)
{
    // code comes from 0..9, so it always falls within the ten slots.
    static std::unique_ptr<ModuleCore> modules[10];
    auto& module = modules[code];
    if (!module)
        module = std::make_unique<ModuleCore>(static_cast<ModuleKind>(code));
    ModuleCore& core = *module;
    // Parameters, the sync flag and the stored gain states go back to their start values, so
    // nothing from an earlier input reaches this one.
    resetParamDefaults(core.paramValues);
    core.syncRunning = false;
    core.gainStatePrimed = false;
    core.masterGainState = 1.0;
    core.stripGainState.fill(0.0);
    // Playback stops before the empty audio replaces any file an earlier input installed.
    core.player.stopPlayback();
    PreloadedAudio nothing; // no file: zero frames
    nothing.channels = 1;
    nothing.sampleRate = 48000;
    core.player.install(std::move(nothing));
    return core;
}

} // namespace

// Sets up one reused module from the input, then runs one to four blocks on it back to back. State
// the module keeps, such as the sample clock, carries from block to block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider in(bytes, size);
    // The code picks the ModuleKind by its numeric value.
    const int32 code = in.ConsumeIntegralInRange<int32>(0, 9);
    ModuleCore& core = moduleFor(code);
    // Any table this processor runs: they share their source but not their code.
    const size_t set = in.ConsumeIntegralInRange<size_t>(0, kInstructionSets.size() - 1);
    // When channelKernelsFor gives no table for the chosen set, the baseline table runs instead.
    const ChannelKernels* table = channelKernelsFor(kInstructionSets[set]);
    core.engine->kernels = table != nullptr ? table : &baselineChannelKernels();
    core.sampleRate = in.ConsumeBool() ? 48000.0 : in.ConsumeFloatingPointInRange<double>(8000.0, 384000.0);
    // Kept at 1..600, so each block's allocations stay small.
    core.maxBlockSize = in.ConsumeIntegralInRange<int32>(1, 600);
    // Scratch rows as set-up leaves them, or too short, or never sized.
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    // Scratch is left empty, sized from 1 to maxBlockSize, or, in four cases of six, sized to the
    // full maxBlockSize.
    case 0: core.resizeScratch(0); break;
    case 1: core.resizeScratch(in.ConsumeIntegralInRange<int32>(1, core.maxBlockSize)); break;
    default: core.resizeScratch(core.maxBlockSize); break;
    }
    // Each bus is active seven times in eight.
    for (auto& active : core.inputBusActive)
        active.store(in.ConsumeIntegralInRange<int>(0, 7) != 0);
    for (auto& active : core.outputBusActive)
        active.store(in.ConsumeIntegralInRange<int>(0, 7) != 0);
    const int settings = in.ConsumeIntegralInRange<int>(0, 12);
    // Up to twelve stores at random ids below 512, with values in [0, 1].
    for (int s = 0; s < settings; ++s)
        storeParamValue(core.paramValues, in.ConsumeIntegralInRange<uint32_t>(0, 511), in.ConsumeProbability<double>());
    // A player sometimes gets real audio: 1 to 4 channels at 8 to 384 kHz, with 0 to 300 frames of
    // constant 0.5. A draw of zero frames installs an empty file.
    if (core.kind == PLAYER && in.ConsumeBool()) {
        PreloadedAudio audio;
        audio.channels = in.ConsumeIntegralInRange<uint32_t>(1, 4);
        audio.sampleRate = in.ConsumeIntegralInRange<uint32_t>(8000, 384000);
        audio.samples.resize(audio.channels * in.ConsumeIntegralInRange<uint32_t>(0, 300), 0.5f);
        core.player.install(std::move(audio));
    }
    core.recorder.sampleRate.store(48000);
    // Half the runs start the clock anywhere up to INT64_MAX, which reaches the saturating paths.
    core.sampleClock = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int64>(0, std::numeric_limits<int64>::max());

    const int blocks = in.ConsumeIntegralInRange<int>(1, 4);
    for (int n = 0; n < blocks && in.remaining_bytes() > 0; ++n) {
        // Nine times in ten the size is 0 or 1; otherwise it is drawn from -1..3, which includes
        // unknown codes. Every size other than kSample64 runs with float buffers.
        const int32 sampleSize = in.ConsumeIntegralInRange<int>(0, 9) == 0 ? in.ConsumeIntegralInRange<int32>(-1, 3)
                                                                             : in.ConsumeIntegralInRange<int32>(0, 1);
        if (sampleSize == kSample64)
            runBlock<double>(in, core, sampleSize);
        else
            runBlock<float>(in, core, sampleSize);
    }
    // Always 0: failures show up only as FUZZ_CHECK aborts and sanitizer reports.
    return 0;
}
