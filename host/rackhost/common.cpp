/*
 * Holds the helpers the rackhost commands share: loading a bundle from a UTF-8 path, parsing the
 * --param and --automate texts, pushing settings into the edit controller, streaming a WAV file
 * through the processor, and asking a module why it refused a file. The parsers check ranges and
 * throw UsageError for bad user text, while the module-facing helpers throw HostError. playThrough
 * builds its own BlockRunner and starts it before the first block and stops it after the last.
 */
#include "commands.h"

#include <algorithm>

#include "kestravel/imodulereport.h"
#include "kestravel_host/block_runner.h"
#include "kestravel_host/host_error.h"
#include "kestravel_host/wav.h"
#include "kestravel_host/utf.h"

namespace kestravel::plugins {

LoadedPlugin loadPlugin(const std::string& bundleUtf8) { return loadPlugin(pathFromUtf8(bundleUtf8)); }

namespace {

// Ids are 32-bit unsigned, so 4294967295 is accepted while 4294967296 or -1 is refused; whole is
// the user's full text, quoted in every message.
Steinberg::Vst::ParamID parseId(const std::string& text, const std::string& whole)
{
    const std::int64_t id = parseInteger(text, "The parameter id in \"" + whole + "\"");
    if (id < 0 || id > 0xFFFFFFFFll)
        throw UsageError("The parameter id in \"" + whole + "\" is out of range");
    return static_cast<Steinberg::Vst::ParamID>(id);
}

// Both ends count as normalized, so 0 and 1 are accepted and 1.5 is refused.
double parseNormalized(const std::string& text, const std::string& whole)
{
    const double v = parseNumber(text, "The value in \"" + whole + "\"");
    if (v < 0.0 || v > 1.0)
        throw UsageError("The value in \"" + whole + "\" must be normalized, from 0 to 1");
    return v;
}

} // namespace

// Splits at the first '=': "7=0.5" gives id 7 and value 0.5, while in "7=0.5=1" the value text
// "0.5=1" goes to parseNumber to judge.
ParamSetting parseParamSetting(const std::string& text)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        throw UsageError("--param takes ID=VALUE, not \"" + text + "\"");
    return {parseId(text.substr(0, eq), text), parseNormalized(text.substr(eq + 1), text)};
}

// The '@' must come before the first '='. For "3@48000=0.25" the sample text starts after '@' and
// runs eq - at - 1 characters, giving id 3, sample 48000, value 0.25.
ParamPoint parseParamPoint(const std::string& text)
{
    const auto at = text.find('@');
    const auto eq = text.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq < at)
        throw UsageError("--automate takes ID@SAMPLE=VALUE, not \"" + text + "\"");
    const std::int64_t sample = parseInteger(text.substr(at + 1, eq - at - 1), "The sample in \"" + text + "\"");
    if (sample < 0)
        throw UsageError("The sample in \"" + text + "\" must not be negative");
    return {parseId(text.substr(0, at), text), sample, parseNormalized(text.substr(eq + 1), text)};
}

void applyControllerSettings(const PluginInstance& plugin, const std::vector<ParamSetting>& settings)
{
    // An empty list returns before the controller is looked up, so a module without one is an
    // error only when --param is given.
    if (settings.empty())
        return;
    Steinberg::Vst::IEditController* controller = plugin.controller();
    if (controller == nullptr)
        throw HostError("\"" + plugin.description().name + "\" has no edit controller to take --param values");
    for (const ParamSetting& s : settings)
        controller->setParamNormalized(s.id, s.value);
}

void playThrough(PluginInstance& plugin, const std::filesystem::path& wav, const std::vector<ParamSetting>& settings)
{
    const WavAudio input = readWav(wav);
    if (input.channels == 0 || input.sampleRate == 0)
        throw HostError("\"" + pathToUtf8(wav) + "\" holds no audio");
    ProcessConfig config;
    config.sampleRate = input.sampleRate;
    // Blocks of at most 512 frames: a 1000-frame file is processed as 512 and then 488.
    config.maxBlock = 512;
    BlockRunner runner(plugin, config);
    runner.start();
    // Input channels of active buses are flattened in bus order. Entry k hears file channel k %
    // channels, so a stereo file feeding four inputs gives left, right, left, right, and a mono
    // file feeds all of them.
    std::vector<std::pair<Steinberg::int32, Steinberg::int32>> ins; // (bus, channel) of every active input channel
    for (Steinberg::int32 b = 0; b < runner.busCount(Steinberg::Vst::kInput); ++b)
        if (runner.busActive(Steinberg::Vst::kInput, b))
            for (Steinberg::int32 c = 0; c < runner.channelCount(Steinberg::Vst::kInput, b); ++c)
                ins.emplace_back(b, c);
    const auto length = static_cast<Steinberg::int64>(input.frames());
    for (Steinberg::int64 pos = 0; pos < length; pos += config.maxBlock) {
        const auto n = static_cast<Steinberg::int32>(std::min<Steinberg::int64>(config.maxBlock, length - pos));
        for (std::size_t k = 0; k < ins.size(); ++k)
            for (Steinberg::int32 i = 0; i < n; ++i)
                runner.setSample(Steinberg::Vst::kInput, ins[k].first, ins[k].second, i,
                                 input.at(static_cast<std::size_t>(pos + i), static_cast<std::uint32_t>(k % input.channels)));
        // The settings go in as changes at offset 0 of the first block only, so they hold from the
        // file's first sample.
        if (pos == 0)
            for (const ParamSetting& setting : settings)
                runner.inputChanges().add(setting.id, 0, setting.value);
        const Steinberg::tresult r = runner.process(n);
        if (r != Steinberg::kResultOk)
            throw HostError("process failed at frame " + std::to_string(pos) + " (" + resultName(r) + ")");
    }
    runner.stop();
}

std::optional<std::string> moduleFileError(const PluginInstance& plugin)
{
    auto report = queryRef<IModuleReport>(plugin.component());
    if (!report)
        return std::nullopt;
    // The buffer starts zeroed and its size is passed along. Only kResultTrue counts as an answer,
    // and the string ends at the first zero byte.
    Steinberg::char8 text[1024] = {};
    if (report->getLastFileError(text, sizeof text) != Steinberg::kResultTrue)
        return std::nullopt;
    return std::string(text);
}

} // namespace kestravel::plugins
