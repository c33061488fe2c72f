/*
 * Provides test doubles for driving a plugin module without a host: an owner that initializes and
 * releases one module, an in-memory byte stream, a component handler that logs edits as text, a
 * scratch folder, and a WAV writer. Tests create a Module, hand its methods a MemoryStream or
 * RecordingHandler, and read the stream's bytes or the handler's call log afterwards. The stream
 * keeps one read/write position shared by read, seek and tell, while write always appends at the
 * end.
 */
#include "plugin_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>

namespace kestravel::plugins::test {

using namespace Steinberg;

// The new instance is cast through Vst::IComponent, the same interface the destructor later
// releases through.
Module::Module(ModuleKind kind)
    : plugin(static_cast<UtilityPlugin*>(
          static_cast<Vst::IComponent*>(UtilityPlugin::createInstance(kind))))
{
    plugin->initialize(nullptr);
}

Module::~Module()
{
    // Deactivation comes before terminate, the order a host uses, so a test that activated the
    // module still tears down cleanly.
    plugin->setActive(false);
    plugin->terminate();
    static_cast<Vst::IComponent*>(plugin)->release();
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Reads stop at the end of data and still return kResultOk, so callers detect short reads
    // through numBytesRead: with 10 bytes at position 8, asking for 4 copies 2.
    const size_t count = std::min(data.size() - position, static_cast<size_t>(std::max(numBytes, 0)));
    std::memcpy(buffer, data.data() + position, count);
    position += count;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    // A negative writeLimit means no cap; with writeLimit 3, a 4-byte write stores 3 bytes and
    // reports 3, which lets tests force a short write.
    int32 count = std::max(numBytes, 0);
    if (writeLimit >= 0)
        count = std::min(count, writeLimit);
    data.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    if (numBytesWritten)
        *numBytesWritten = count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end of data.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(position)
                                                                    : static_cast<int64>(data.size());
    // The target is clamped to [0, size], so seeking -5 from position 3 lands on 0 and reads never
    // start past the end.
    position = static_cast<size_t>(std::clamp<int64>(base + pos, 0, static_cast<int64>(data.size())));
    if (result)
        *result = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos)
        *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::beginEdit(Vst::ParamID id)
{
    calls.push_back("begin " + std::to_string(id));
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    char text[64];
    // %g gives compact text, so 1.0 logs as "perform 3 1" and 0.25 as "perform 3 0.25".
    std::snprintf(text, sizeof text, "perform %u %g", id, value);
    calls.emplace_back(text);
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::endEdit(Vst::ParamID id)
{
    calls.push_back("end " + std::to_string(id));
    return kResultOk;
}

tresult PLUGIN_API RecordingHandler::queryInterface(const TUID queried, void** obj)
{
    // Only the handler interface and FUnknown are answered; addRef and release return 1 and keep
    // no count.
    if (FUnknownPrivate::iidEqual(queried, Vst::IComponentHandler::iid) ||
        FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

TempDir::TempDir()
{
    std::random_device seed;
    // Two random_device draws form the folder name, so tests running at once get separate folders.
    path = std::filesystem::temp_directory_path() /
           ("kestravel-plugin-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Owner permissions are added back first so remove_all still works after a test narrowed them;
    // errors go to ignored so the destructor never throws.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::u16string TempDir::file(const std::string& name) const
{
    // The generic form uses forward slashes on every platform.
    const std::u8string text = (path / std::filesystem::u8path(name)).generic_u8string();
    std::u16string wide;
    for (char8_t c : text)
        wide.push_back(static_cast<char16_t>(c)); // test names are ASCII
    return wide;
}

void writeTestWav(const std::filesystem::path& path, uint32_t frames, uint32_t rate,
                  const std::function<uint16_t(uint32_t)>& sample)
{
    auto le = [](std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::ofstream out(path, std::ios::binary);
    // Each frame is two 16-bit channels, 4 bytes; 480 frames give 1920 data bytes and a RIFF size
    // of 1956.
    const uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    le(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk: PCM format 1, 2 channels, the rate, byte rate rate*4, block align 4, 16
    // bits per sample.
    le(out, 16, 4);
    le(out, 1, 2);
    le(out, 2, 2);
    le(out, rate, 4);
    le(out, rate * 4, 4);
    le(out, 4, 2);
    le(out, 16, 2);
    out.write("data", 4);
    le(out, dataBytes, 4);
    // Samples are interleaved, so index i runs over 2*frames values and sample(i) sees left and
    // right alternately.
    for (uint32_t i = 0; i < frames * 2; ++i)
        le(out, sample ? sample(i) : (i * 37u) & 0xFFFFu, 2);
}

} // namespace kestravel::plugins::test
