// rackhost render: offline rendering of a WAV file (or silence) through one module.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "commands.h"
#include "kestravel/imodulereport.h"
#include "kestravel/take_texts.h"
#include "kestravel_host/block_runner.h"
#include "kestravel_host/host_error.h"
#include "kestravel_host/module_changes.h"
#include "kestravel_host/module_state.h"
#include "kestravel_host/take_files.h"
#include "kestravel_host/utf.h"
#include "kestravel_host/wav.h"

namespace kestravel::plugins {

// Defines IModuleReport's interface identifier in this translation unit, which
// queryRef<IModuleReport> relies on below.
DEF_CLASS_IID(IModuleReport)

using namespace Steinberg;

namespace {

// A 32-bit float WAV written as the render goes, so memory stays the same whatever the length.
// The header's sizes are set when the file is closed.
class StreamedWav
{
public:
    // Writes a header with data size 0 at once, so the file starts 44 bytes long and samples
    // follow it directly. close() later rewrites that header.
    StreamedWav(const std::filesystem::path& path, std::uint32_t channels, std::uint32_t rate)
        : name_("\"" + pathToUtf8(path) + "\""), channels_(channels)
    {
        file_.open(path, std::ios::binary | std::ios::trunc);
        if (!file_)
            throw HostError("Cannot create " + name_);
        writeHeader(rate, 0);
        rate_ = rate;
    }

    // Writes the interleaved floats as they lie in memory. dataBytes_ tallies their bytes for the
    // final header.
    void append(const std::vector<float>& interleaved)
    {
        file_.write(reinterpret_cast<const char*>(interleaved.data()),
                    static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
        if (!file_)
            throw HostError("Cannot write " + name_ + " completely");
        dataBytes_ += interleaved.size() * sizeof(float);
    }

    // Seeks back to the start and rewrites the header with the real sizes. runRender has already
    // refused outputs over kMaxWavDataBytes, so the 32-bit cast holds the count.
    void close()
    {
        file_.seekp(0);
        writeHeader(rate_, static_cast<std::uint32_t>(dataBytes_));
        file_.close();
        if (!file_)
            throw HostError("Cannot write " + name_ + " completely");
    }

private:
    // Builds the 44-byte header: RIFF, a 16-byte fmt chunk of format 3 (float) and 32 bits per
    // sample, then the data chunk header.
    void writeHeader(std::uint32_t rate, std::uint32_t dataBytes)
    {
        unsigned char h[44];
        auto put = [&](int at, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                h[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        std::memcpy(h, "RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the samples.
        put(4, dataBytes + 36, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 3, 2); // IEEE float
        put(22, channels_, 2);
        put(24, rate, 4);
        // Byte rate and block align follow from 4 bytes per sample. Stereo at 48000 Hz gives
        // 384000 bytes per second and 8 bytes per frame.
        put(28, rate * channels_ * 4, 4);
        put(32, channels_ * 4, 2);
        put(34, 32, 2);
        std::memcpy(h + 36, "data", 4);
        put(40, dataBytes, 4);
        file_.write(reinterpret_cast<const char*>(h), 44);
    }

    std::string name_;
    std::uint32_t channels_;
    std::uint32_t rate_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::ofstream file_;
};

// A WAV file's sizes are 32-bit: the samples plus 36 header bytes must stay under 4 GiB.
constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

// What the RECORDER's take panel shows: time on the timeline, size, time left on the disk.
std::string takeFacts(const TakeReport& take)
{
    // Samples are 32-bit floats. Stereo at 48000 Hz is 384000 B/s, so 3,840,000,000 free bytes
    // leave 10000 s. Timeline time is whole seconds, truncated. reportTake calls this only with a
    // positive rate, so the division is defined.
    const std::uint64_t bytesPerSecond = std::uint64_t{take.sampleRate} * take.channels * 4;
    std::string facts = clockText(take.timelineFrames / take.sampleRate) + " on the timeline, " +
                        sizeText(take.bytesWritten) + " written, ";
    // An all-ones freeBytes means the module could not tell the free space.
    if (take.freeBytes == ~std::uint64_t{0} || bytesPerSecond == 0)
        return facts + "free disk space unknown";
    const std::uint64_t left = take.freeBytes / bytesPerSecond;
    return facts + clockText(left) + " left on the disk at " + sizeText(bytesPerSecond) + "/s" +
           (left < kLowSpaceSeconds ? " (under ten minutes)" : "");
}

// What a RECORDER's take left on disk; false when it is incomplete (failed or dropped frames).
bool reportTake(const PluginInstance& plugin, std::ostream& out)
{
    // A module without IModuleReport, or one that reports no files, counts as complete.
    auto report = queryRef<IModuleReport>(plugin.component());
    TakeReport take;
    if (!report || report->getTakeReport(&take) != kResultOk || take.files == 0)
        return true;
    for (int32 i = 0; i < take.files; ++i)
    {
        // Each file path is fetched into a 4096-byte buffer. A file whose query fails is not
        // printed.
        char8 path[4096] = {};
        if (report->getTakeFile(i, path, sizeof path) == kResultOk)
            out << (i == 0 ? "take: " : "take continued in: ") << path << '\n';
    }
    out << "take: " << take.framesWritten << " frames written, " << take.framesDropped << " dropped"
        << (take.failed ? ", ended Failed" : "") << '\n';
    // The extra facts print only when the reported size covers the whole TakeReport as this host
    // knows it, and the rate is positive.
    if (take.size >= static_cast<int32>(sizeof take) && take.sampleRate > 0)
        out << "take: " << takeFacts(take) << '\n';
    return !take.failed && take.framesDropped == 0;
}

// The input file's channels go to the input buses in bus order, skipping inactive buses.
struct ChannelSlot
{
    int32 bus;
    int32 channel;
};

// Flattens the active buses into bus-then-channel order. Slot k of this list is channel k of the
// input file, or of the output WAV.
std::vector<ChannelSlot> activeChannels(const BlockRunner& runner, Vst::BusDirection dir)
{
    std::vector<ChannelSlot> slots;
    for (int32 b = 0; b < runner.busCount(dir); ++b)
        if (runner.busActive(dir, b))
            for (int32 c = 0; c < runner.channelCount(dir, b); ++c)
                slots.push_back({b, c});
    return slots;
}

// A DAW puts a module on a track of the file's width: bus 0 in and out take its channel count
// where the module accepts that, else only the input, else the module keeps its defaults.
void matchInputWidth(BlockRunner& runner, int32 channels)
{
    // Nothing changes when there is no input bus or bus 0 already has the file's width. Otherwise
    // it first proposes that width for input and output together, then for the input alone. The
    // second answer is ignored, so a refusal leaves the defaults.
    auto ins = runner.arrangements(Vst::kInput);
    auto outs = runner.arrangements(Vst::kOutput);
    if (ins.empty() || arrangementChannels(ins[0]) == channels)
        return;
    ins[0] = arrangementFor(channels);
    auto both = outs;
    if (!both.empty())
        both[0] = arrangementFor(channels);
    if (runner.proposeArrangements(ins, both) == kResultOk)
        return;
    runner.proposeArrangements(ins, outs);
}

// --channels: bus 0 in and out at a width the user names, as a DAW track of that width has it.
void setMainWidth(BlockRunner& runner, int32 channels)
{
    // Unlike matchInputWidth, a refusal here throws, since the user asked for this width.
    auto ins = runner.arrangements(Vst::kInput);
    auto outs = runner.arrangements(Vst::kOutput);
    if (!ins.empty())
        ins[0] = arrangementFor(channels);
    if (!outs.empty())
        outs[0] = arrangementFor(channels);
    if (runner.proposeArrangements(ins, outs) != kResultOk)
        throw HostError("the module refuses " + std::to_string(channels) + " channels on its main buses");
}

// A change of the host's transport at output frame `at`. At one frame a DAW stops first, then
// moves the playhead, then rolls: the kinds are in that order.
struct TransportEvent
{
    // The declaration order Stop, Locate, Roll is the order the sort in transportEvents applies at
    // one frame.
    enum class Kind { Stop, Locate, Roll };
    Kind kind;
    std::int64_t at;
    std::optional<std::int64_t> to; // Locate always, Roll when it starts at a new place
};

// Used for --stop and for --roll without "=".
std::int64_t parseFrame(const std::string& text)
{
    const std::int64_t v = parseInteger(text, "The frame in \"" + text + "\"");
    if (v < 0)
        throw UsageError("The frames in \"" + text + "\" must not be negative");
    return v;
}

// "AT=TO": an output frame and a timeline sample.
std::pair<std::int64_t, std::int64_t> parseAtTo(const std::string& text)
{
    // Callers check for '=' before calling.
    const auto eq = text.find('=');
    const std::int64_t at = parseInteger(text.substr(0, eq), "The frame in \"" + text + "\"");
    const std::int64_t to = parseInteger(text.substr(eq + 1), "The timeline sample in \"" + text + "\"");
    if (at < 0 || to < 0)
        throw UsageError("The frames in \"" + text + "\" must not be negative");
    return {at, to};
}

// --locate AT=TO: at output frame AT the timeline jumps to sample TO.
TransportEvent parseLocate(const std::string& text)
{
    if (text.find('=') == std::string::npos)
        throw UsageError("--locate takes AT=TO, not \"" + text + "\"");
    const auto [at, to] = parseAtTo(text);
    return {TransportEvent::Kind::Locate, at, to};
}

// --stop AT: the transport stops at output frame AT.
TransportEvent parseStop(const std::string& text)
{
    if (text.find('=') != std::string::npos)
        throw UsageError("--stop takes a frame AT, not \"" + text + "\"");
    return {TransportEvent::Kind::Stop, parseFrame(text), std::nullopt};
}

// --roll AT[=POS]: the transport rolls at output frame AT, from timeline sample POS if given.
TransportEvent parseRoll(const std::string& text)
{
    // Without "=", the roll continues from wherever the timeline stands.
    if (text.find('=') == std::string::npos)
        return {TransportEvent::Kind::Roll, parseFrame(text), std::nullopt};
    const auto [at, to] = parseAtTo(text);
    return {TransportEvent::Kind::Roll, at, to};
}

// Every --stop, --locate and --roll, checked against the length and put in the order they apply.
std::vector<TransportEvent> transportEvents(const Arguments& args, std::int64_t length)
{
    std::vector<TransportEvent> events;
    // Each option name is paired with its parser. The events are collected per option, then sorted
    // together.
    const std::pair<const char*, TransportEvent (*)(const std::string&)> options[] = {
        {"stop", parseStop}, {"locate", parseLocate}, {"roll", parseRoll}};
    for (const auto& [option, parse] : options)
        for (const auto& text : args.values(option))
        {
            events.push_back(parse(text));
            // An event must lie before `length`: the render loop ends at `length`, so a later
            // event would never apply.
            if (events.back().at >= length)
                throw UsageError("--" + std::string(option) + " at frame " + std::to_string(events.back().at) +
                                 " lies beyond the " + std::to_string(length) + " rendered frames");
        }
    // At one frame: stop, locate, roll; of two jumps there the last one given wins.
    std::stable_sort(events.begin(), events.end(), [](const TransportEvent& a, const TransportEvent& b) {
        // The sort is stable, so events of the same kind at one frame keep their command-line
        // order. Two Locates at one frame both apply, and the last given sets the position.
        return a.at != b.at ? a.at < b.at : a.kind < b.kind;
    });
    return events;
}

// Locate and a Roll with a position change only the timeline position, keeping the continuous
// time. A Roll moves before it starts playing.
void applyTransportEvent(BlockRunner& runner, const TransportEvent& e)
{
    switch (e.kind)
    {
    case TransportEvent::Kind::Stop:
        runner.setPlaying(false);
        break;
    case TransportEvent::Kind::Locate:
        runner.setTimes(runner.continuousTime(), *e.to);
        break;
    case TransportEvent::Kind::Roll:
        if (e.to)
            runner.setTimes(runner.continuousTime(), *e.to);
        runner.setPlaying(true);
        break;
    }
}

// ", then 2 stops, 1 locate, 1 roll" when the transport changes during the render.
std::string transportText(const std::vector<TransportEvent>& events)
{
    // The counts are indexed by the enum value, which matches the rows of words. Stop, Stop, Roll
    // gives ", then 2 stops, 1 roll". With no events the text is empty.
    std::size_t counts[3] = {};
    for (const TransportEvent& e : events)
        ++counts[static_cast<std::size_t>(e.kind)];
    const char* const words[3][2] = {{"stop", "stops"}, {"locate", "locates"}, {"roll", "rolls"}};
    std::string text;
    for (std::size_t k = 0; k < 3; ++k)
        if (counts[k] > 0)
            text += (text.empty() ? ", then " : ", ") + std::to_string(counts[k]) + " " + words[k][counts[k] == 1 ? 0 : 1];
    return text;
}

// Where a RECORDER writes: the folder of the destination in its saved state.
std::optional<std::filesystem::path> destinationFolder(const PluginInstance& plugin)
{
    // Reads the destination from the module's current saved state. It gives nothing when that
    // state is not one framed text, or has no "path" or an empty one.
    auto text = unframeStateText(plugin.saveState());
    if (!text)
        return std::nullopt;
    auto path = statePath(*text);
    if (!path || path->empty())
        return std::nullopt;
    const auto folder = pathFromUtf8(*path).parent_path();
    // A bare name such as "take.wav" has an empty parent, which stands for the current folder.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The takes a RECORDER wrote during the run: every WAV file in its destination's folder that is
// new or changed since before it started, so a run with many takes lists them all.
void listTakes(const PluginInstance& plugin, const std::filesystem::path& folder,
               const std::vector<FolderFile>& before, std::ostream& out)
{
    // Only a module answering getTakeReport lists takes. Each file's header is read, and one that
    // fails is reported as unreadable without stopping the listing.
    auto report = queryRef<IModuleReport>(plugin.component());
    TakeReport take;
    if (!report || report->getTakeReport(&take) != kResultOk)
        return;
    for (const std::filesystem::path& file : newWavFiles(before, listWavFiles(folder)))
    {
        out << "take written: " << pathToUtf8(file.filename()) << ", ";
        try
        {
            const WavHeaderFacts facts = readWavHeaderFacts(file);
            out << facts.frames << " frames, time reference "
                << (facts.timeReference ? std::to_string(*facts.timeReference) : std::string("none")) << '\n';
        }
        catch (const HostError& e)
        {
            out << "unreadable: " << e.what() << '\n';
        }
    }
}

// Every option is parsed and checked before the module loads. Then come the module file, parameter
// settings, bus widths, the output size check, a folder snapshot and the start. Blocks render
// until `length`, then the run stops, the WAV is closed and the takes are reported.
int runRender(const Arguments& args, std::ostream& out)
{
    std::vector<ParamSetting> settings;
    for (const auto& text : args.values("param"))
        settings.push_back(parseParamSetting(text));
    std::vector<ParamPoint> points;
    for (const auto& text : args.values("automate"))
        points.push_back(parseParamPoint(text));
    // A stable sort keeps points at the same sample in the order given, so the queue receives them
    // in that order.
    std::stable_sort(points.begin(), points.end(), [](const ParamPoint& a, const ParamPoint& b) { return a.sample < b.sample; });

    WavAudio input;
    if (auto in = args.value("in"))
        input = readWav(pathFromUtf8(*in));
    const double rate = args.number("rate", args.has("in") ? input.sampleRate : 48000.0, 1.0, 1.0e7);
    const auto block = static_cast<int32>(args.integer("block", 512, 1, 1 << 20));
    // --length defaults to the input's frame count, and may be longer or shorter than the file.
    const std::int64_t length =
        args.integer("length", static_cast<std::int64_t>(input.frames()), 0, std::int64_t{1} << 40);
    // Without an input file and a length, nothing says how much to render.
    if (!args.has("in") && !args.has("length"))
        throw UsageError("render needs --in IN.wav or --length FRAMES");
    const std::int64_t timelineStart = args.integer("start", 0, 0, std::int64_t{1} << 62);
    // Transport events and automation points are checked against `length` before the module loads,
    // so a bad option fails fast.
    const std::vector<TransportEvent> transport = transportEvents(args, length);
    for (const ParamPoint& p : points)
        if (p.sample >= length)
            throw UsageError("--automate point at sample " + std::to_string(p.sample) + " lies beyond the " +
                             std::to_string(length) + " rendered frames");

    if (auto file = args.value("file"))
    {
        std::error_code ec;
        // A folder is refused here with its own message, before the module loads.
        if (std::filesystem::is_directory(pathFromUtf8(*file), ec))
            throw HostError("--file \"" + *file +
                            "\" is a folder; give a file: a PLAYER's WAV file, or a new WAV file for a RECORDER");
    }

    LoadedPlugin loaded = loadPlugin(args.positional(0));
    PluginInstance& plugin = *loaded.plugin;
    const std::string who = "\"" + plugin.description().name + "\"";
    if (auto file = args.value("file"))
    {
        // The path the module is given is the one every message names.
        const std::filesystem::path given = moduleFilePath(pathFromUtf8(*file));
        try
        {
            setModuleFile(plugin, given);
        }
        catch (const HostError&)
        {
            // When the module gives its own reason, that replaces the error from setModuleFile,
            // with a hint when no file exists at the path. Otherwise the original error is
            // rethrown.
            const auto words = moduleFileError(plugin);
            if (!words)
                throw;
            std::error_code ec;
            const bool missing = !std::filesystem::exists(given, ec);
            throw HostError(who + " refused the file \"" + pathToUtf8(given) + "\": " + *words +
                            (missing ? " (there is no file at that path)" : ""));
        }
    }
    // The --param values go to the controller here, and again to the processor at offset 0 of the
    // first block.
    applyControllerSettings(plugin, settings);

    ProcessConfig config;
    config.sampleRate = rate;
    config.maxBlock = block;
    config.sampleSize = args.has("double") ? Vst::kSample64 : Vst::kSample32;
    config.processMode = Vst::kOffline;
    config.allAudioBuses = args.has("all-buses");
    BlockRunner runner(plugin, config);
    // --channels takes precedence over the input's width.
    if (args.has("channels"))
        setMainWidth(runner, static_cast<int32>(args.integer("channels", 2, 1, 64)));
    else if (input.channels > 0)
        matchInputWidth(runner, static_cast<int32>(input.channels));

    // The output's size is known before anything runs: refuse what one WAV file cannot hold.
    const auto outPath = args.value("out");
    if (outPath)
    {
        // Counts the output channels from the bus descriptions, before the runner starts. At
        // stereo, 4294967259 bytes allow 536,870,907 frames, about 3.1 hours at 48000 Hz.
        std::uint64_t outChannels = 0;
        for (const BusDescription& bus : plugin.buses(Vst::kAudio, Vst::kOutput))
            if (config.allAudioBuses || (bus.flags & Vst::BusInfo::kDefaultActive) != 0)
                outChannels += static_cast<std::uint64_t>(bus.channelCount);
        const std::uint64_t bytes = static_cast<std::uint64_t>(length) * outChannels * 4;
        if (bytes > kMaxWavDataBytes)
            throw HostError("Cannot write " + *outPath + ": " + std::to_string(length) + " frames of " +
                            std::to_string(outChannels) + " channels are " + std::to_string(bytes) +
                            " bytes of samples, more than a WAV file holds (4 GiB); render fewer frames, "
                            "or leave out --out to discard the output");
    }

    // The folder as it was before the module arms its take: what is new afterwards, it wrote.
    const auto takeFolder = destinationFolder(plugin);
    // The snapshot comes before runner.start(), and is empty when the state names no destination.
    const auto filesBefore = takeFolder ? listWavFiles(*takeFolder) : std::vector<FolderFile>{};
    const ParameterNames names(plugin.parameters());
    // Discards the handler calls made during setup, so the printing below starts with the render.
    plugin.handler().clear();

    try
    {
        // With --file, a failed start is reported with the path given and the module's reason, or
        // a hint about the destination folder.
        runner.start();
    }
    catch (const HostError& e)
    {
        if (!args.has("file"))
            throw;
        const auto words = moduleFileError(plugin);
        const std::string given = pathToUtf8(moduleFilePath(pathFromUtf8(*args.value("file"))));
        throw HostError(who + " could not take the file \"" + given + "\" (" + e.what() + ")" +
                        (words ? ": " + *words : "; a destination needs an existing, writable folder"));
    }
    // Prints the path the module holds after starting, which can differ from the one given.
    if (args.has("file"))
        if (auto text = unframeStateText(plugin.saveState()))
            if (auto path = statePath(*text))
                out << "module file: " << *path << '\n';

    const auto ins = activeChannels(runner, Vst::kInput);
    const auto outs = activeChannels(runner, Vst::kOutput);
    // Input channels beyond the active input slots are not fed. This only prints a note.
    if (input.channels > ins.size())
        out << "note: the input has " << input.channels << " channels; the module's active inputs take " << ins.size()
            << " (try --all-buses)\n";
    if (outs.empty())
        throw HostError("\"" + plugin.description().name + "\" has no active audio output to render");
    std::optional<StreamedWav> output;
    if (outPath)
    {
        // Checked again with the active output channels, now known from the runner. These can
        // differ from the bus descriptions counted above.
        if (static_cast<std::uint64_t>(length) * outs.size() * 4 > kMaxWavDataBytes)
            throw HostError("Cannot write " + *outPath + ": the output is more than a WAV file holds (4 GiB)");
        output.emplace(pathFromUtf8(*outPath), static_cast<std::uint32_t>(outs.size()),
                       static_cast<std::uint32_t>(rate));
    }
    // Sized for the largest block. It is shrunk to each block's frame count below.
    std::vector<float> frames(static_cast<std::size_t>(config.maxBlock) * outs.size());

    runner.setPlaying(args.has("play"));
    // The first block starts at --start on the timeline. The continuous time is left as the runner
    // has it.
    runner.setTimes(runner.continuousTime(), timelineStart);
    std::size_t nextPoint = 0;
    std::size_t nextEvent = 0;
    // Each block ends at the block size or at the next transport event, whichever comes first.
    for (std::int64_t pos = 0; pos < length;)
    {
        printHandlerCalls(plugin.handler().takeCalls(), names, out);
        // A transport change starts a block of its own, as a host splits its block at a loop's end.
        while (nextEvent < transport.size() && transport[nextEvent].at == pos)
            applyTransportEvent(runner, transport[nextEvent++]);
        const std::int64_t until = nextEvent < transport.size() ? transport[nextEvent].at : length;
        // With blocks of 512 and an event at 700, the block at 512 runs 188 frames. The event then
        // applies at 700, at the start of the next block.
        const auto n = static_cast<int32>(std::min<std::int64_t>(block, until - pos));
        for (std::size_t k = 0; k < ins.size(); ++k)
            for (int32 i = 0; i < n; ++i)
            {
                const auto frame = static_cast<std::size_t>(pos + i);
                // Slots beyond the file's channels, and frames past its end, get silence.
                const double v = k < input.channels && frame < input.frames() ? input.at(frame, static_cast<std::uint32_t>(k)) : 0.0;
                runner.setSample(Vst::kInput, ins[k].bus, ins[k].channel, i, v);
            }
        if (pos == 0)
            for (const ParamSetting& s : settings)
                runner.inputChanges().add(s.id, 0, s.value);
        // Points within this block go in at their offset from its start. A full queue makes add
        // return false.
        while (nextPoint < points.size() && points[nextPoint].sample < pos + n)
        {
            const ParamPoint& p = points[nextPoint++];
            if (!runner.inputChanges().add(p.id, static_cast<int32>(p.sample - pos), p.value))
                throw HostError("Too many automation points in one block; use a smaller --block");
        }
        const tresult r = runner.process(n);
        if (r != kResultOk)
            throw HostError("process failed at frame " + std::to_string(pos) + " (" + resultName(r) + ")");
        printOutputChanges(runner.outputChanges(), pos, names, out);
        if (output)
        {
            // Interleaves the samples: frame i of channel k goes to index i * channels + k.
            frames.resize(static_cast<std::size_t>(n) * outs.size());
            for (std::size_t k = 0; k < outs.size(); ++k)
                for (int32 i = 0; i < n; ++i)
                    frames[static_cast<std::size_t>(i) * outs.size() + k] =
                        static_cast<float>(runner.sample(Vst::kOutput, outs[k].bus, outs[k].channel, i));
            output->append(frames);
        }
        pos += n;
    }
    // Prints calls from the last block, then after stop() the calls that stop made.
    printHandlerCalls(plugin.handler().takeCalls(), names, out);
    runner.stop();
    printHandlerCalls(plugin.handler().takeCalls(), names, out);
    // The header is rewritten only after the runner has stopped and the last samples are appended.
    if (output)
        output->close();

    out << "rendered " << length << " frames at " << rate << " Hz through \"" << plugin.description().name << "\": "
        << ins.size() << " input and " << outs.size() << " output channels, "
        << (config.sampleSize == Vst::kSample64 ? 64 : 32) << "-bit, blocks of " << block << ", transport "
        << (args.has("play") ? "playing" : "stopped") << transportText(transport) << ", " << settings.size() << " parameter value(s), "
        << points.size() << " automation point(s)\n";
    if (outPath)
        out << "wrote " << *outPath << '\n';
    else
        out << "output discarded (no --out)\n";
    if (takeFolder)
        listTakes(plugin, *takeFolder, filesBefore, out);
    // The take check comes last, so the output and the take listing are already printed when an
    // incomplete take throws.
    if (!reportTake(plugin, out))
        throw HostError(who + "'s take is incomplete: it ended Failed or dropped frames (see above)");
    return 0;
}

constexpr std::string_view kPositionals[] = {"BUNDLE"};
// Option table for the render command: names, kinds, the value shown in help, and the help text.
constexpr OptionSpec kOptions[] = {
    {"in", OptionKind::Value, "IN.wav", "input audio (16-bit PCM or 32-bit float); its rate is the default --rate"},
    {"out", OptionKind::Value, "OUT.wav", "output, 32-bit float, every active output channel (default: discarded)"},
    {"param", OptionKind::List, "ID=VALUE", "normalized parameter value set before processing"},
    {"automate", OptionKind::List, "ID@SAMPLE=VALUE", "sample-accurate point sent through the parameter queue"},
    {"rate", OptionKind::Value, "R", "sample rate in Hz (default: the input's, else 48000)"},
    {"block", OptionKind::Value, "N", "samples per block (default 512)"},
    {"length", OptionKind::Value, "FRAMES", "frames to render (default: the input's length)"},
    {"play", OptionKind::Flag, "", "host transport rolling from the first sample (default: stopped)"},
    {"start", OptionKind::Value, "SAMPLE", "timeline position of the first rendered sample (default 0)"},
    {"locate", OptionKind::List, "AT=TO", "at output frame AT the timeline jumps to sample TO (repeatable)"},
    {"stop", OptionKind::List, "AT", "the transport stops at output frame AT; the position stays (repeatable)"},
    {"roll", OptionKind::List, "AT[=POS]",
     "the transport rolls at output frame AT, from sample POS if given (repeatable; at one frame: stop, locate, roll)"},
    {"file", OptionKind::Value, "PATH", "a PLAYER's file or a RECORDER's destination, set through the saved state"},
    {"double", OptionKind::Flag, "", "64-bit processing"},
    {"channels", OptionKind::Value, "N", "width of the main input and output buses, 1 to 64 (default: the input's)"},
    {"all-buses", OptionKind::Flag, "", "activate every audio bus, not only the default-active ones"},
};

} // namespace

// Registers "render" with its positionals, options and runRender as the handler.
const CommandSpec kRenderCommand{"render", kPositionals, kOptions, runRender,
                                 "Offline render through one module."};

} // namespace kestravel::plugins
