/*
 * Implements the module object a host creates: one single-component effect whose buses and
 * parameters depend on the module kind and are built once in initialize. Parameter values live in
 * the paramValues store, which the host's reads, the editor's edits and the module's own changes
 * all go through. The base class's parameter objects are kept in step with that store. Changes the
 * module makes on another thread are flagged in untold and only told to the host once
 * tellOwnChanges runs on the thread that initialized the module. setupProcessing sizes the scratch
 * buffers (and RECORDER's ring) before process hands each block to processBlock.
 */
#include "plugins/utility_plugin.h"

#include "editor/view.h"
#include "engine/block_processor.h"
#include "plugins/strip_count_parameter.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstring>
#include <string>

namespace kestravel::plugins {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Largest channel count a single bus of the kind accepts, per direction.
int32 maxInputChannels(ModuleKind kind)
{
    // SUMMING, FADER_BANK and DISTRIBUTOR take at most stereo per input bus; every other kind
    // takes up to 64 channels. setBusArrangements checks proposals against this.
    switch (kind) {
    case SUMMING:
    case FADER_BANK:
    case DISTRIBUTOR: return 2;
    default: return 64;
    }
}

int32 maxOutputChannels(ModuleKind kind)
{
    // BREAKOUT's outputs allow a single channel, matching the mono arrangement createBuses gives
    // them.
    switch (kind) {
    case BREAKOUT: return 1;
    case SUMMING:
    case FADER_BANK:
    case DISTRIBUTOR: return 2;
    default: return 64;
    }
}

int32 speakerCount(SpeakerArrangement arr)
{
    int32 count = 0;
    // Clears the lowest set bit on each pass, so the loop runs once per speaker. An arrangement
    // with bits 0 and 1 set (value 3) takes two passes and counts 2.
    for (uint64 bits = arr; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

// Names and titles are built as 8-bit text and widened to the SDK's 16-bit strings.
void widen(const std::string& text, String128 out)
{
    size_t i = 0;
    // Stops at 127 characters so the terminator still fits in the 128-unit buffer. Each byte is
    // widened as it is, so only ASCII text comes out right; the names built here are ASCII
    // literals and digits.
    for (; i < text.size() && i + 1 < 128; ++i)
        out[i] = static_cast<TChar>(text[i]);
    out[i] = 0;
}

} // namespace

UtilityPlugin::UtilityPlugin(ModuleKind moduleKind)
    : ModuleCore(moduleKind)
{
    // Asks the host to fill continuous-time samples and transport state into each block's process
    // context.
    processContextRequirements = ProcessContextRequirements(
        IProcessContextRequirements::kNeedContinousTimeSamples |
        IProcessContextRequirements::kNeedTransportState);
}

UtilityPlugin::~UtilityPlugin()
{
    recorder.stopCapture();
    recorder.stopWriter();
}

FUnknown* UtilityPlugin::createInstance(ModuleKind moduleKind)
{
    auto* plugin = new UtilityPlugin(moduleKind);
    // Casting through IComponent picks one FUnknown base; a direct conversion would be ambiguous
    // with this many bases.
    return static_cast<IComponent*>(plugin);
}

tresult PLUGIN_API UtilityPlugin::initialize(FUnknown* context)
{
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    // tellOwnChanges compares against this id. Before initialize it holds a default id that
    // matches no running thread, so nothing is told.
    uiThread = std::this_thread::get_id();
    createBuses();
    createParameters();
    return kResultOk;
}

tresult PLUGIN_API UtilityPlugin::terminate()
{
    // Clears the per-bus active mirrors that activateBus keeps, so none reads as active after
    // terminate.
    for (auto& active : inputBusActive)
        active.store(false);
    for (auto& active : outputBusActive)
        active.store(false);
    return SingleComponentEffect::terminate();
}

void UtilityPlugin::createBuses()
{
    String128 name;
    // Bus 0 is the main, default-active bus; later buses are aux and stay off until the host
    // activates them. With three inputs this gives "Input 1" main, then "Input 2" and "Input 3" as
    // aux.
    for (int32 i = 0; i < audioInputBusCount(kind); ++i) {
        widen("Input " + std::to_string(i + 1), name);
        addAudioInput(name, SpeakerArr::kStereo, i == 0 ? kMain : kAux,
                      i == 0 ? BusInfo::kDefaultActive : 0);
    }
    const SpeakerArrangement outArr = kind == BREAKOUT ? SpeakerArr::kMono : SpeakerArr::kStereo;
    for (int32 i = 0; i < audioOutputBusCount(kind); ++i) {
        widen("Output " + std::to_string(i + 1), name);
        addAudioOutput(name, outArr, i == 0 ? kMain : kAux, i == 0 ? BusInfo::kDefaultActive : 0);
    }
    // PLAYER sends sync events and RECORDER receives them, each on one event bus with one channel.
    if (kind == PLAYER)
        addEventOutput(STR16("Player Sync"), 1, kMain, BusInfo::kDefaultActive);
    if (kind == RECORDER)
        addEventInput(STR16("Recorder Sync"), 1, kMain, BusInfo::kDefaultActive);
}

void UtilityPlugin::createParameters()
{
    const int32 automate = ParameterInfo::kCanAutomate;
    // A step count of 0 makes the range continuous. Every parameter added here is automatable.
    auto addRange = [&](const TChar* title, ParamID id, const TChar* unitText, double minPlain,
                        double maxPlain, double defPlain, int32 steps, UnitID unit = kRootUnitId) {
        parameters.addParameter(new RangeParameter(title, id, unitText, minPlain, maxPlain, defPlain,
                                                   steps, automate, unit));
    };
    // A step count of 1 gives two states; flags can add more, such as kIsBypass for Bypass.
    auto addToggle = [&](const TChar* title, ParamID id, double defNormalized, UnitID unit = kRootUnitId,
                         int32 flags = 0) {
        parameters.addParameter(title, nullptr, 1, defNormalized, automate | flags, static_cast<int32>(id),
                                unit);
    };
    // Every kind lists the root unit its parameters sit in: hosts that walk units expect it.
    addUnit(new Unit(STR16("Root"), kRootUnitId, kNoParentUnitId));
    // Hosts list FADER BANK's 129 parameters as one group per strip instead of one long list.
    auto addStrips = [&]() {
        String128 title;
        // Strip i gets unit i + 1 under the root. For example, strip 0 is unit 1 holding "Fader 1
        // gain" (kFaderGainParamBase, -90 to +12 dB, default 0) and "Fader 1 mute".
        for (uint32_t i = 0; i < kMaxStrips; ++i) {
            const std::string strip = "Fader " + std::to_string(i + 1);
            const auto unit = static_cast<UnitID>(i + 1);
            widen("Strip " + std::to_string(i + 1), title);
            addUnit(new Unit(title, unit, kRootUnitId));
            widen(strip + " gain", title);
            addRange(title, kFaderGainParamBase + i, STR16("dB"), -90.0, 12.0, 0.0, 0, unit);
            widen(strip + " mute", title);
            addToggle(title, kFaderMuteParamBase + i, 0.0, unit);
        }
    };
    auto addActive = [&]() {
        parameters.addParameter(
            new StripCountParameter(STR16("Active strips / branches"), kActiveStripsParam, automate));
    };
    auto addGain = [&]() {
        addRange(STR16("Gain"), kGainParam, STR16("dB"), -90.0, 12.0, 0.0, 0);
    };
    auto addTransport = [&]() {
        addToggle(STR16("Follow DAW transport"), kFollowTransportParam, 1.0);
        addToggle(STR16("Play / Record"), kPlayRecordParam, 0.0);
    };

    // There is no default case, so a kind not listed here gets only the Bypass parameter below.
    switch (kind) {
    case INPUT:
    case OUTPUT: addGain(); break;
    case SUMMING:
    case BREAKOUT:
    case DISTRIBUTOR:
        addActive();
        addGain();
        break;
    case FADER_BANK:
        addActive();
        addStrips();
        break;
    case PLAYER:
        addTransport();
        addToggle(STR16("Chase DAW position"), kChasePositionParam, 1.0);
        break;
    case RECORDER:
        addTransport();
        addRange(STR16("Tail silence time"), kTailSilenceTimeParam, STR16("s"), 0.0, 10.0, 0.5, 0);
        addRange(STR16("Maximum tail"), kMaximumTailParam, STR16("s"), 0.0, 3600.0, 30.0, 0);
        addToggle(STR16("Timestamp takes (BWF)"), kTimestampTakesParam, 1.0);
        break;
    }
    // Last, so the ids and order hosts already know stay as they were.
    addToggle(STR16("Bypass"), kBypassParam, 0.0, kRootUnitId, ParameterInfo::kIsBypass);
}

ParamValue PLUGIN_API UtilityPlugin::getParamNormalized(ParamID id)
{
    // Answers from the paramValues store rather than the SDK parameter object, so the host reads
    // the value the module itself uses.
    return readParamValue(paramValues, id);
}

tresult PLUGIN_API UtilityPlugin::setParamNormalized(ParamID id, ParamValue value)
{
    storeParamValue(paramValues, id, value);
    return SingleComponentEffect::setParamNormalized(id, value);
}

tresult PLUGIN_API UtilityPlugin::getParamValueByString(ParamID id, TChar* string,
                                                       ParamValue& valueNormalized)
{
    // The base class first parses the text through the parameter's own conversion. The raw text is
    // then scanned again, so "inf" is refused even if a range parameter would clamp it to 1.0.
    ParamValue parsed = 0.0;
    const tresult result = SingleComponentEffect::getParamValueByString(id, string, parsed);
    if (result != kResultTrue)
        return result;
    // "nan", "inf" or a number past the double range is no value, even where the range clamp
    // would turn it into one.
    double number = 0.0;
    const bool numberIsFinite =
        UString(string, static_cast<int32>(tstrlen(string))).scanFloat(number) &&
        std::isfinite(number);
    if (!numberIsFinite || !std::isfinite(parsed))
        return kResultFalse;
    valueNormalized = parsed;
    return kResultTrue;
}

tresult UtilityPlugin::applyEditorEdit(ParamID id, ParamValue value)
{
    // The store is updated before performEdit, so the module already holds the value by the time
    // the host hears of it.
    beginEdit(id);
    storeParamValue(paramValues, id, value);
    SingleComponentEffect::setParamNormalized(id, value);
    performEdit(id, value);
    return endEdit(id);
}

void UtilityPlugin::setOwnParameter(ParamID id, ParamValue value)
{
    // untold has exactly kParamSlots entries, so ids at or past that count are ignored.
    if (id >= kParamSlots)
        return;
    const double before = readParamValue(paramValues, id);
    storeParamValue(paramValues, id, value);
    // The value is read back after storing, and only a real change is flagged. Setting the same
    // value twice flags nothing.
    if (readParamValue(paramValues, id) != before)
        untold[id].store(true);
    // On the UI thread this tells at once; on any other thread the flag waits for the next
    // UI-thread call.
    tellOwnChanges();
}

void UtilityPlugin::tellOwnChanges()
{
    // The host's handler and the parameter objects (which notify their dependents) are UI-side.
    if (std::this_thread::get_id() != uiThread)
        return;
    // exchange clears the flag and reports it in one step, so each flagged change is told once.
    // The value is read when telling, so several changes made before then are told as the latest
    // one.
    for (ParamID id = 0; id < kParamSlots; ++id) {
        if (!untold[id].exchange(false))
            continue;
        const double value = readParamValue(paramValues, id);
        SingleComponentEffect::setParamNormalized(id, value);
        beginEdit(id);
        performEdit(id, value);
        endEdit(id);
    }
}

void UtilityPlugin::beginEditorGesture(uint32_t id)
{
    beginEdit(id);
}

void UtilityPlugin::performEditorGesture(uint32_t id, double value)
{
    storeParamValue(paramValues, id, value);
    SingleComponentEffect::setParamNormalized(id, value);
    performEdit(id, value);
}

void UtilityPlugin::endEditorGesture(uint32_t id)
{
    endEdit(id);
}

IPlugView* PLUGIN_API UtilityPlugin::createView(FIDString name)
{
    // Only a view named "editor" is created; any other name, or null, gets no view.
    if (name == nullptr || std::strcmp(name, "editor") != 0)
        return nullptr;
    return createEditorView(*this, *this, static_cast<IComponent*>(this), this);
}

int32_t UtilityPlugin::busChannelCount(BusDirection direction, int32_t busIndex) const
{
    BusInfo info{};
    // getBusInfo is non-const, hence the cast. A bus index that does not exist gives 0 channels.
    auto* self = const_cast<UtilityPlugin*>(this);
    if (self->getBusInfo(kAudio, direction, busIndex, info) != kResultTrue)
        return 0;
    return info.channelCount;
}

tresult PLUGIN_API UtilityPlugin::activateBus(MediaType type, BusDirection dir, int32 index,
                                              TBool state)
{
    // Some SDK versions index their bus list unchecked and throw through the host call.
    if (index < 0)
        return kInvalidArgument;
    const tresult result = SingleComponentEffect::activateBus(type, dir, index, state);
    // Only audio buses below kMaxBuses are mirrored; event buses and higher indexes only go to the
    // base class.
    if (result == kResultTrue && type == kAudio && index < kMaxBuses) {
        auto& mirror = dir == kInput ? inputBusActive : outputBusActive;
        mirror[static_cast<size_t>(index)].store(state != 0);
    }
    return result;
}

tresult PLUGIN_API UtilityPlugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
    // Arrangements cannot change while processing is on; stopTransportState clears this flag.
    if (isProcessing.load())
        return kResultFalse;
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kResultFalse;
    // The host must propose exactly this kind's bus counts, in both directions.
    if (numIns != audioInputBusCount(kind) || numOuts != audioOutputBusCount(kind))
        return kResultFalse;
    // An empty arrangement, or one with too many speakers, is refused. For example, a 6-speaker
    // input on SUMMING fails because its limit is 2.
    for (int32 i = 0; i < numIns; ++i)
        if (inputs[i] == 0 || speakerCount(inputs[i]) > maxInputChannels(kind))
            return kResultFalse;
    for (int32 i = 0; i < numOuts; ++i)
        if (outputs[i] == 0 || speakerCount(outputs[i]) > maxOutputChannels(kind))
            return kResultFalse;
    // FADER_BANK's output bus i must carry the same arrangement as its input bus i.
    if (kind == FADER_BANK)
        for (int32 i = 0; i < numIns; ++i)
            if (outputs[i] != inputs[i])
                return kResultFalse;
    // Buffers, the recorder's ring and an armed take's format follow the arrangement at
    // activation: a change while active would be reported but not honoured, so only the
    // arrangement in force is accepted until the host deactivates.
    if (componentActive) {
        for (int32 i = 0; i < numIns; ++i)
            if (!arrangementInForce(kInput, i, inputs[i]))
                return kResultFalse;
        for (int32 i = 0; i < numOuts; ++i)
            if (!arrangementInForce(kOutput, i, outputs[i]))
                return kResultFalse;
        // When every bus already matches, the proposal is accepted without calling the base class.
        return kResultTrue;
    }
    return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

bool UtilityPlugin::arrangementInForce(BusDirection dir, int32 index, SpeakerArrangement proposed)
{
    SpeakerArrangement current = 0;
    // True only when the base class knows the bus and its current arrangement equals the one
    // proposed.
    return SingleComponentEffect::getBusArrangement(dir, index, current) == kResultTrue && current == proposed;
}

tresult PLUGIN_API UtilityPlugin::getBusArrangement(BusDirection dir, int32 index,
                                                    SpeakerArrangement& arr)
{
    // Indexes are checked against this kind's bus counts before the base class is asked.
    if (dir != kInput && dir != kOutput)
        return kInvalidArgument;
    const int32 count = dir == kInput ? audioInputBusCount(kind) : audioOutputBusCount(kind);
    if (index < 0 || index >= count)
        return kInvalidArgument;
    return SingleComponentEffect::getBusArrangement(dir, index, arr);
}

tresult PLUGIN_API UtilityPlugin::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                               : kResultFalse;
}

tresult PLUGIN_API UtilityPlugin::setupProcessing(ProcessSetup& setup)
{
    // Block sizes must lie in 1 to 65536 and rates in 8 kHz to 384 kHz. The negated form also
    // refuses a NaN rate, since every comparison with NaN is false.
    if (setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > 65536 ||
        !(setup.sampleRate >= 8000.0 && setup.sampleRate <= 384000.0) ||
        (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64))
        return kInvalidArgument;
    const tresult result = SingleComponentEffect::setupProcessing(setup);
    if (result != kResultOk)
        return result;
    sampleRate = setup.sampleRate;
    maxBlockSize = setup.maxSamplesPerBlock;
    player.offline.store(setup.processMode == kOffline); // a bounce waits for a streamed file's reader
    resizeScratch(maxBlockSize);
    // For RECORDER, setup fails when its ring cannot be reserved for the new rate.
    if (kind == RECORDER && !reserveRecorderRing())
        return kResultFalse;
    return kResultOk;
}

void UtilityPlugin::stopTransportState()
{
    // Cleared first, so setBusArrangements accepts proposals again.
    isProcessing.store(false);
    player.stopPlayback();
    // The take ends without a tail; the destination stays armed, so the next start after
    // processing comes back records a new take (deactivation ends the writer itself).
    recorder.endTake();
}

tresult PLUGIN_API UtilityPlugin::setProcessing(TBool state)
{
    // Turning processing on also tells the host of own changes flagged while it was off, when this
    // runs on the UI thread.
    if (state) {
        isProcessing.store(true);
        tellOwnChanges();
        return kResultOk;
    }
    stopTransportState();
    // Play/Record always drops to 0; the host is told only if it was on.
    setOwnParameter(kPlayRecordParam, 0.0);
    // Sync and gain state are cleared, so the next processing run starts without them.
    syncRunning = false;
    gainStatePrimed = false;
    return kResultOk;
}

tresult PLUGIN_API UtilityPlugin::process(ProcessData& data)
{
    // Processing runs through processBlock with the module itself.
    return processBlock(*this, data);
}

} // namespace kestravel::plugins
