// The audio path never allocates or frees: every kind, thousands of blocks with random sizes,
// widths, parameter points, sync messages and transport changes, a loaded PLAYER file and a
// recording RECORDER, each processBlock call inside a counted region.
//
// Global operator new/delete are replaced in this binary; on glibc (without a sanitizer, which
// brings its own allocator) the malloc family is wrapped as well. Only the thread that opens the
// region is counted, so the recorder's writer thread may allocate as it likes.

#include "engine_fixture.h"
#include "host_fakes.h"

#include "engine/transport_sync.h"
#include "fileaudio/preloaded_audio.h"
#include "core/text_utf.h"

#include <gtest/gtest.h>

#include <atomic>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <chrono>
#include <random>
#include <thread>
#include <string>

namespace {

// Thread-local, so only the thread that opened a CountedRegion is counted; the recorder's writer
// thread and any other thread leave it false.
thread_local bool tCounting = false;
// Shared by every counting thread; relaxed increments are enough because only the total is read,
// after processBlock has returned on the same thread.
std::atomic<long> gAllocations{0};

// Called at the top of every hook below, including the malloc wrappers, so it must not allocate
// itself; it only tests a flag and bumps an atomic.
void noteAllocation() noexcept
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts first, then allocates, so a counted allocation shows up even if it then throws bad_alloc.
void* allocate(std::size_t size)
{
    noteAllocation();
    // A zero-byte request becomes one byte, so operator new still returns a distinct non-null
    // pointer as C++ requires.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Backs the align_val_t overloads of new; on Windows memory from _aligned_malloc must later go to
// _aligned_free, which is why releaseAligned is kept separate from release.
void* allocateAligned(std::size_t size, std::align_val_t align)
{
    noteAllocation();
    const auto a = static_cast<std::size_t>(align);
#ifdef _WIN32
    if (void* p = _aligned_malloc(size ? size : 1, a))
        return p;
#else
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 10 bytes at alignment 16 gives (10 + 15) / 16 * 16 = 16.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
#endif
    throw std::bad_alloc();
}

// Frees count too, since a free on the audio path breaks real-time rules just as a new does;
// deleting null is a no-op and is not counted.
void release(void* p) noexcept
{
    if (p)
        noteAllocation();
    std::free(p);
}

void releaseAligned(void* p) noexcept
{
    if (p)
        noteAllocation();
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms share allocate and turn its bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// The aligned overloads must pair with releaseAligned below, never with release.
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own malloc, so the malloc family is left alone under ASan or TSan,
// detected through either GCC's macros or Clang's __has_feature.
#define KESTRAVEL_WRAP_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRAVEL_WRAP_MALLOC 0
#endif
#endif
#if !defined(KESTRAVEL_WRAP_MALLOC) && defined(__GLIBC__)
// Wrapping is on only for glibc, whose internal __libc_* entry points the wrappers forward to.
#define KESTRAVEL_WRAP_MALLOC 1
#endif

#if defined(KESTRAVEL_WRAP_MALLOC) && KESTRAVEL_WRAP_MALLOC
extern "C" {
// glibc's internal allocator entry points; defining malloc and friends here replaces the library's
// versions for the whole binary, and forwarding to these avoids recursing into the wrappers.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc(n, size);
}
// realloc is counted whether it grows, shrinks or frees, since any of those may touch the heap.
void* realloc(void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc(p, size);
}
// aligned_alloc and memalign both map onto __libc_memalign.
void* aligned_alloc(std::size_t align, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(align, size);
}
void* memalign(std::size_t align, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign(align, size);
}
// Reports failure through its return code rather than errno, leaving *out untouched on failure.
int posix_memalign(void** out, std::size_t align, std::size_t size) noexcept
{
    noteAllocation();
    void* p = __libc_memalign(align, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
// Like release, counts only non-null frees.
void free(void* p) noexcept
{
    if (p)
        noteAllocation();
    __libc_free(p);
}
}
#endif

namespace kestravel::plugins::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Opens a counted region on the calling thread: it snapshots the global counter and switches the
// thread's flag on; count() is the difference. Read count() while the region is still open, before
// anything that may allocate, such as a failing assertion's message.
class CountedRegion {
public:
    CountedRegion() : before(gAllocations.load()) { tCounting = true; }
    ~CountedRegion() { tCounting = false; }
    long count() const { return gAllocations.load() - before; }

private:
    long before;
};

// Checks that the hooks are really installed; without this a broken hook would make every zero
// count below pass vacuously.
TEST(RealTime, TheCounterSeesAllocations)
{
    long seen = 0;
    {
        CountedRegion region;
        auto* p = new int(3);
        delete p;
#if defined(KESTRAVEL_WRAP_MALLOC) && KESTRAVEL_WRAP_MALLOC
        void* q = std::malloc(16);
        std::free(q);
#endif
        seen = region.count();
    }
    // At least two: the new and the delete. With malloc wrapped, each also passes through the
    // counted malloc and free, so the total is higher.
    EXPECT_GE(seen, 2);
}

struct Layout {
    // The module kind under test.
    ModuleKind kind;
    // Channel counts per bus, one entry per bus; an empty list means the kind has no bus on that
    // side.
    std::vector<int32> inputs, outputs;
};

// Two random_device draws in the name keep parallel or repeated runs from sharing a folder.
std::filesystem::path scratchFolder()
{
    std::random_device seed;
    auto dir = std::filesystem::temp_directory_path() /
               ("kestravel-rt-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The recorder and player take UTF-16 paths. On Windows the native wstring is already UTF-16 and
// is copied unit by unit; elsewhere the native UTF-8 bytes are converted.
std::u16string wide(const std::filesystem::path& p)
{
#ifdef _WIN32
    const std::wstring w = p.native();
    return std::u16string(w.begin(), w.end());
#else
    return utf8ToUtf16(p.native()).value();
#endif
}

// Ids a host might send, the sync codes among them, and some that must be ignored.
constexpr uint32_t kIds[] = {kActiveStripsParam, kGainParam, kFollowTransportParam, kPlayRecordParam,
                             kFaderGainParamBase, kFaderGainParamBase + 7, kFaderGainParamBase + 63,
                             kFaderMuteParamBase + 3, kFaderMuteParamBase + 40, kTailSilenceTimeParam,
                             kMaximumTailParam, kSyncStartCode, kSyncStopCode, 700, 99};

// A prepared block's worth of host input: everything built before the counted region.
struct Traffic {
    FakeChanges changes;
    FakeOutputChanges outChanges; // where RECORDER reports the switches sync messages set
    FakeEvents events;
    // May be 0 or maxBlock; see randomTraffic.
    int32 samples = 0;
    bool playing = false;
    // Selects the double-precision host buffers for this block instead of the float ones.
    bool wide64 = false;
    // Puts a NaN at sample 3 of the first input bus, when the block has more than three samples.
    bool nanInput = false;
};

// Builds one block's host input before the counted region. Worked odds: 1 in 8 blocks takes
// exactly maxBlock samples, the rest are uniform in 0..maxBlock, so empty blocks occur. Three in
// four are playing, one in three use doubles, one in sixteen carry a NaN. Up to three queues of up
// to four points each use offsets from -2 to samples + 1 and values from -0.1 to 1.1, so
// out-of-range offsets and values reach the engine too.
Traffic randomTraffic(std::mt19937& random, int32 maxBlock, ModuleKind kind)
{
    Traffic t;
    std::uniform_int_distribution<int32> size(0, maxBlock);
    std::uniform_real_distribution<double> unit(-0.1, 1.1);
    t.samples = random() % 8 == 0 ? maxBlock : size(random);
    t.playing = random() % 4 != 0;
    t.wide64 = random() % 3 == 0;
    t.nanInput = random() % 16 == 0;
    const int queues = static_cast<int>(random() % 4);
    for (int q = 0; q < queues; ++q) {
        std::vector<QueuePoint> points;
        const int n = static_cast<int>(random() % 5);
        for (int k = 0; k < n; ++k)
            points.push_back({std::uniform_int_distribution<int32>(-2, t.samples + 1)(random), unit(random)});
        t.changes.add(FakeQueue(kIds[random() % std::size(kIds)], points));
    }
    // A third of RECORDER blocks get a 7-byte sync message, randomly start or stop, at an offset
    // that may equal the block length.
    if (kind == RECORDER && random() % 3 == 0) {
        const uint8* message = random() % 2 ? kSyncStartMessage : kSyncStopMessage;
        t.events.events.push_back(sysexEvent(std::uniform_int_distribution<int32>(0, std::max(t.samples, 1))(random), message, 7));
    }
    // Room for output events is reserved here, outside the region, so that events sent during
    // processBlock do not count as an allocation.
    t.events.added.reserve(64);
    t.events.noGrowth = true;
    return t;
}

// Fills every channel of every input bus with a sine whose frequency grows with the channel and
// whose phase shifts with the bus, so channels differ from one another.
template <typename S>
void fillInputs(HostBlock<S>& host, const std::vector<int32>& inputs)
{
    for (size_t j = 0; j < inputs.size(); ++j)
        for (size_t c = 0; c < static_cast<size_t>(inputs[j]); ++c)
            host.fillInput(j, c, [&](size_t i) {
                return 0.5 * std::sin(0.01 * static_cast<double>(i * (c + 1) + j));
            });
}

TEST(RealTime, NoKindAllocatesOrFreesWhileProcessing)
{
    // Each kind with its widest layouts, for example 64 stereo inputs for SUMMING and 64 mono
    // outputs for BREAKOUT.
    const std::vector<Layout> layouts = {
        {INPUT, {2}, {2}},
        {OUTPUT, {8}, {8}},
        {SUMMING, std::vector<int32>(64, 2), {2}},
        {BREAKOUT, {16}, std::vector<int32>(64, 1)},
        {PLAYER, {}, {2}},
        {RECORDER, {2}, {2}},
        {FADER_BANK, std::vector<int32>(64, 2), std::vector<int32>(64, 2)},
        {DISTRIBUTOR, {2}, std::vector<int32>(64, 2)},
    };
    const auto folder = scratchFolder();
    constexpr int32 maxBlock = 1500; // past the lookahead curves' reach, so both paths run
    constexpr int kBlocks = 3000;
    // A fixed seed makes a failing block reproducible by its number.
    std::mt19937 random(20260611);
    // Numbers the recorder's takes so that each gets its own file.
    int take = 0;

    for (const auto& layout : layouts) {
        SCOPED_TRACE(kindDisplayName(layout.kind));
        auto core = makeCore(layout.kind, maxBlock);
        core->paramValues[kActiveStripsParam].store(0.5);
        // PLAYER gets 30000 stereo frames of 0.25 before the first block, so a playing transport
        // produces a signal that reaches the meters.
        if (layout.kind == PLAYER) {
            PreloadedAudio audio;
            audio.channels = 2;
            audio.sampleRate = 44100;
            audio.samples.assign(2 * 30000, 0.25f);
            core->player.install(std::move(audio));
        }
        // Both precisions are built once, up front; each block uses one of them.
        HostBlock<float> narrow(maxBlock, layout.inputs, layout.outputs);
        HostBlock<double> wide64(maxBlock, layout.inputs, layout.outputs);
        fillInputs(narrow, layout.inputs);
        fillInputs(wide64, layout.inputs);
        int64_t clock = 0;
        int recordingBlocks = 0;
        int meteredBlocks = 0;
        int playingBlocks = 0;
        int reportingBlocks = 0;
        for (int block = 0; block < kBlocks; ++block) {
            // When no take is running, every 500th block re-arms the recorder with a fresh file.
            // Both stopWriter and prepareDestination run outside the counted region.
            if (layout.kind == RECORDER && !core->recorder.recording.load() && block % 500 == 0) {
                core->recorder.stopWriter();
                core->recorder.prepareDestination(wide(folder / ("take" + std::to_string(take++) + ".wav")), 2, 48000);
            }
            if (layout.kind == PLAYER && block % 1000 == 999) { // a new file, adopted mid-run
                PreloadedAudio audio;
                audio.channels = 1;
                audio.sampleRate = 48000;
                audio.samples.assign(5000, -0.5f);
                core->player.install(std::move(audio));
            }
            // In real time the writer has the blocks' duration to prepare the next take's file;
            // this loop runs far faster, so it waits for it outside the counted region.
            if (layout.kind == RECORDER && !core->recorder.recording.load())
                for (int wait = 0; wait < 200 && !core->recorder.ready.load() && !core->recorder.finished.load(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Built outside the counted region, because building it allocates.
            Traffic traffic = randomTraffic(random, maxBlock, layout.kind);
            // Generic lambda, so the same steps run for the float and the double host.
            auto run = [&](auto& host) {
                if (!layout.inputs.empty() && traffic.samples > 3)
                    host.in(0, 0, 3) = traffic.nanInput ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
                host.data.numSamples = traffic.samples;
                host.data.inputParameterChanges = &traffic.changes;
                host.data.outputParameterChanges = &traffic.outChanges;
                host.data.inputEvents = &traffic.events;
                // Input and output events share one fake: its events feed the engine, and its
                // added list collects what the engine sends.
                host.data.outputEvents = &traffic.events;
                const uint32_t playing = traffic.playing ? static_cast<uint32_t>(ProcessContext::kPlaying) : 0u;
                host.useContext(ProcessContext::kContTimeValid | playing, clock);
                // Opened only after all setup; the count is taken before the assertions, because a
                // failing assertion builds its message while counting is still on.
                CountedRegion region;
                const tresult result = processBlock(*core, host.data);
                const long allocations = region.count();
                ASSERT_EQ(result, kResultOk);
                ASSERT_EQ(allocations, 0) << "block " << block << " of " << traffic.samples << " samples";
            };
            if (traffic.wide64)
                run(wide64);
            else
                run(narrow);
            // An ASSERT inside the lambda returns only from the lambda, so a fatal failure is
            // checked here to end the test.
            if (::testing::Test::HasFatalFailure())
                return;
            clock += traffic.samples;
            if (random() % 64 == 0)
                clock /= 2; // a host that moves its continuous time back at a locate
            // The meters took part: the signal reached them, and taking it (as the editor does
            // meanwhile) leaves them ready for the next block.
            meteredBlocks += core->meters.take(layout.kind == RECORDER ? MeterSide::Input : MeterSide::Output, 0, 0) > 0.0f;
            // These tallies show that the blocks did real work, not just that they did not
            // allocate.
            recordingBlocks += core->recorder.recording.load();
            playingBlocks += core->player.playing.load();
            reportingBlocks += traffic.outChanges.getParameterCount() > 0;
        }
        // More than 300 of the 3000 blocks must have carried metered signal.
        EXPECT_GT(meteredBlocks, kBlocks / 10);
        if (layout.kind == RECORDER) {
            EXPECT_GT(recordingBlocks, kBlocks / 10);
            EXPECT_GT(reportingBlocks, kBlocks / 20); // the sync messages' switches were reported
        }
        if (layout.kind == PLAYER) {
            EXPECT_GT(playingBlocks, kBlocks / 10);
        }
        // The take and the writer thread are stopped at the end of each layout, before its core
        // goes out of scope.
        core->recorder.stopCapture();
        core->recorder.stopWriter();
    }
    // The error_code overload keeps a failed cleanup from throwing and failing the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A float WAV file of frames x channels, every sample 0.25.
void writeFloatWav(const std::filesystem::path& p, uint32_t channels, uint32_t rate, uint32_t frames)
{
    // Every sample is 4 bytes, so the streaming test's 200000 stereo frames give 1,600,000 data
    // bytes.
    const uint32_t dataBytes = frames * channels * 4;
    std::vector<uint8_t> b;
    // Appends v as n bytes, little-endian, as WAV requires.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    // Writes a 44-byte header: the RIFF size counts everything after its own field, which is data
    // plus 36. A 16-byte fmt chunk follows, with format 3 (IEEE float).
    tag("RIFF"), put(dataBytes + 36, 4), tag("WAVE"), tag("fmt "), put(16, 4), put(3, 2), put(channels, 2);
    // Byte rate and block align for 32-bit samples: at 44100 Hz in stereo, 352800 bytes a second
    // and 8 bytes a frame.
    put(rate, 4), put(rate * channels * 4, 4), put(channels * 4, 2), put(32, 2), tag("data"), put(dataBytes, 4);
    const float v = 0.25f;
    uint32_t bits;
    // memcpy takes the float's bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &v, 4);
    for (uint32_t i = 0; i < frames * channels; ++i)
        put(bits, 4);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A PLAYER playing from disk, late frames and offline waits included, allocates nothing either:
// the reader thread does all the reading and allocating.
TEST(RealTime, StreamingPlayerAllocatesNothing)
{
    // 200000 frames at 44100 Hz is about 4.5 s, far more than the 1000-byte preload limit below,
    // so the file is streamed.
    const auto folder = scratchFolder();
    writeFloatWav(folder / "long.wav", 2, 44100, 200000);
    constexpr int32 maxBlock = 1500;
    std::mt19937 random(11);
    // Runs once in real-time mode and once offline.
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "real time");
        auto core = makeCore(PLAYER, maxBlock);
        std::atomic<bool> hold{false};
        core->player.preloadLimitBytes = 1000; // streams
        // A 0.05 s head and a 0.2 s ring keep the ring small, so the reader must refill it many
        // times during the run.
        core->player.streamOptions.headSeconds = 0.05;
        core->player.streamOptions.ringSeconds = 0.2;
        // The test flips this atomic to hold the reader back, so real-time blocks meet frames that
        // have not yet arrived.
        core->player.streamOptions.hold = &hold;
        core->player.offline.store(offline);
        core->player.load(wide(folder / "long.wav"));
        HostBlock<float> host(maxBlock, {}, {2});
        int64_t clock = 0;
        int playingBlocks = 0;
        for (int block = 0; block < 1500; ++block) {
            hold.store(!offline && block % 200 > 150); // late frames now and then in real time
            Traffic traffic = randomTraffic(random, maxBlock, PLAYER);
            traffic.playing = block % 400 < 390; // stops and starts from frame 0 again
            // This host block is reused for all blocks; only its sample count and context change.
            host.data.numSamples = traffic.samples;
            host.data.inputParameterChanges = &traffic.changes;
            host.data.inputEvents = &traffic.events;
            host.data.outputEvents = &traffic.events;
            const uint32_t playing = traffic.playing ? static_cast<uint32_t>(ProcessContext::kPlaying) : 0u;
            host.useContext(ProcessContext::kContTimeValid | playing, clock);
            CountedRegion region;
            const tresult result = processBlock(*core, host.data);
            const long allocations = region.count();
            ASSERT_EQ(result, kResultOk);
            ASSERT_EQ(allocations, 0) << "block " << block;
            clock += traffic.samples;
            playingBlocks += core->player.playing.load();
        }
        // More than 300 of the 1500 blocks must have been playing, so the streaming path was
        // really exercised.
        EXPECT_GT(playingBlocks, 300);
        // The player reports some stream state after streaming.
        EXPECT_NE(core->player.streamStatus(), "");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
} // namespace kestravel::plugins::test
