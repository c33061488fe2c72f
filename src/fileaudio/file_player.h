#pragma once
// PLAYER's preload holder: decoded files reach the audio thread through one atomic pointer
// and leave it through a retire ring that the controller side drains. A file past the preload
// limit, or a take in parts, arrives as a stream that a reader thread feeds from disk.

#include "fileaudio/edge_fade.h"
#include "fileaudio/file_stream.h"
#include "fileaudio/preloaded_audio.h"
#include "core/module_status.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestravel::plugins {

class FilePlayer {
public:
    FilePlayer();
    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // [UI thread] loadWav with the preload limit, then install; a file past the limit, or one
    // that a RECORDER take continues in "-part2.wav", is streamed instead. Throws the reader's
    // errors.
    void load(const std::u16string& path, bool keepPlace = false);
    // [UI thread] Takes the samples by move and works out their overview; throws "Invalid audio
    // data" for a malformed object. Playback stops, unless keepPlace: then the audio thread
    // swaps files where it plays; chasing, the new file comes in at the timeline position with
    // a fade-in, otherwise the old one fades out and the new one waits for the next start.
    void install(PreloadedAudio&& audio, bool keepPlace = false);

    // [audio thread, never allocates or frees]
    void adoptPending() noexcept;
    // [audio thread] Fills channelCount rows (null rows skipped) with frames samples of the file
    // resampled to hostRate, starting at timeline position clock, with the fades of the last
    // stop, start or jump (see startFromTheTop, startChasing, fadeOut, locate).
    void render(float* const* rows, uint32_t channelCount, uint32_t frames, double hostRate,
                int64_t clock) noexcept;
    // [audio thread] Plays file frame `frame` at clock position `position`, exactly: no fade-in.
    // An earlier stop's fade-out goes on underneath.
    void startPlayback(uint64_t position, uint64_t frame) noexcept;
    // [audio thread; also from the host thread when processing stops] Silent at once, fades
    // included: nothing is left to sound when processing resumes.
    void stopPlayback() noexcept;
    // [audio thread] The transport's start without chasing: frame 0 at position, exact, unless
    // an earlier stop is still fading out; then it crossfades from that fade.
    void startFromTheTop(uint64_t position) noexcept;
    // [audio thread] Chasing the host's timeline: render then takes timeline positions
    // (projectTimeSamples) for its clock, and the file's frame 0 sounds at its anchor (0 without
    // one), placed at the nearest host sample. Before the anchor and after the end: silence.
    // A start inside the file fades in; one at frame 0 is exact.
    void startChasing(double hostRate) noexcept;
    // [audio thread] The timeline jumped: from the next render on, the file plays from where the
    // timeline now is, crossfading from what would have followed clock `from`.
    void locate(double hostRate, uint32_t channelCount, int64_t from) noexcept;
    // [audio thread] The transport stopped: playback stops now, and what would have followed
    // clock `from` goes on for 2 ms, fading out.
    void fadeOut(double hostRate, uint32_t channelCount, int64_t from) noexcept;
    // Output frames of a fade at 48 kHz (2 ms; other rates scale, see edgeFadeFrames).
    static constexpr uint32_t kLocateFadeFrames = 96;

    // [UI thread] The most recently installed file; never null.
    const PreloadedAudio& latestAudio() const noexcept { return *latest.load(); }
    // [UI thread] What the editor draws of the most recently installed file.
    WaveformOverview overview() const noexcept;
    // [UI thread] For a streamed file: "from disk" with its parts, the underruns, the locate
    // waits and any reason the file plays shorter than chosen; none for a preloaded one.
    std::vector<StatusFact> streamFacts() const;
    // [UI thread] The same facts as they follow the file name in the flat status.
    std::string streamStatus() const;

    // [host thread, not processing] kOffline: render waits for a streamed file's reader.
    std::atomic<bool> offline{false};
    // [host thread, not processing] Deactivation ends a streamed file's reader thread;
    // activation starts it again. Files replaced meanwhile are freed by freeRetired.
    void pauseReading() noexcept;
    void resumeReading();

    std::atomic<uint64_t> totalFrames{0};
    std::atomic<bool> playing{false};
    std::atomic<uint64_t> playStart{0};
    std::atomic<uint64_t> fileStart{0};
    std::atomic<uint64_t> endPosition{~uint64_t{0}};
    // [audio thread writes, UI reads] The file frame after the last one rendered, for the
    // editor's playhead; ~0 while nothing of the file sounds.
    std::atomic<uint64_t> heardFrame{~uint64_t{0}};

    static constexpr uint32_t kRetireSlots = 32;

    // [UI thread] Frees the files the audio thread has replaced; install does it first too.
    void freeRetired() noexcept;
    // [UI thread] Replaced files still waiting in the retire ring.
    uint32_t retiredCount() const noexcept { return retiredWrite.load() - retiredRead.load(); }
    // Test seam: install leaves the retire ring alone, so a test can fill it.
    bool keepRetiredForTesting = false;
    // Test seams for load: the size past which files stream, and the stream's settings.
    uint64_t preloadLimitBytes = kPreloadLimitBytes;
    StreamOptions streamOptions;

private:
    using Span = FileStream::Span;
    // [audio thread] The span holding frame f (< playable frames); in kOffline a stream's late
    // frame is waited for, bounded.
    Span spanAt(uint64_t f, FrameSpan& span) noexcept;
    static uint64_t playableFrames(const PreloadedAudio& audio) noexcept;
    // frames late frames, ending at output frame end of this render.
    void underrun(uint64_t frames, uint32_t end) noexcept;
    void endAt(uint64_t t) noexcept;
    static void silence(float* const* rows, uint32_t channelCount, uint32_t from, uint32_t to) noexcept;
    void playSameRate(float* const* rows, uint32_t channelCount, uint32_t frames, uint32_t i,
                      uint64_t f, uint64_t t0) noexcept;
    void playResampled(float* const* rows, uint32_t channelCount, uint32_t frames, uint32_t i,
                       uint64_t k, double step, uint64_t first, uint64_t t0) noexcept;
    bool stereoInOneSpan(float* const* rows, uint32_t channelCount, uint32_t at, const double* p, uint32_t m,
                         uint64_t fileFrames) noexcept;
    void renderEachSample(float* const* rows, uint32_t channelCount, uint32_t frames, double step,
                          uint64_t t0, uint64_t start, uint64_t first) noexcept;

    // The file alone, without fades, for any clock.
    void renderPlain(float* const* rows, uint32_t channelCount, uint32_t frames, double hostRate,
                     int64_t clock) noexcept;
    void renderFromZero(float* const* rows, uint32_t channelCount, uint32_t frames, double hostRate,
                        int64_t clock) noexcept;

    // Fades. The tail: what would have been heard after the last stop or jump, fading out over
    // tailLength frames, tailDone of them heard. The fade-in: inDone of inLength frames heard,
    // counted from output frame inFrom of the next render (0 between renders).
    static constexpr uint32_t kFadeRows = 64;
    void dropCutFades() noexcept;
    void foldTail(double hostRate, uint32_t channelCount, int64_t from, bool renderFrom) noexcept;
    void armFadeIn() noexcept;
    void beginFadeIn(uint32_t frames, double hostRate, int64_t clock) noexcept;
    void applyFades(float* const* rows, uint32_t channelCount, uint32_t frames) noexcept;
    std::unique_ptr<float[]> tail; // kFadeRows rows of kMaxEdgeFadeFrames
    uint32_t tailLength = 0;
    uint32_t tailDone = 0;
    bool inPending = false;  // a start whose fade-in is decided where the file first sounds
    bool inWithTail = false; // ... which started while a tail was sounding
    bool inActive = false;
    uint32_t inLength = 0;
    uint32_t inDone = 0;
    uint32_t inFrom = 0;
    std::atomic<bool> cutFades{false}; // stopPlayback from another thread: drop all fades
    uint32_t underrunBase = 0;         // output frame of renderFromZero's first row frame
    uint32_t fadeFrames = kLocateFadeFrames; // at the rate of the render under way

    PreloadedAudio* current;                 // audio thread only
    std::atomic<PreloadedAudio*> pending{nullptr};
    std::atomic<bool> pendingKeepsPlace{false}; // stored before pending, read after it
    bool chasingClock = false;               // audio thread: started by startChasing
    bool holdPending = false;                // audio thread: adoptPending waits (a fade of the old file)
    // [audio thread] Takes a pending file. One installed with keepPlace while playing: the old
    // one fades out where it is, then the new one chases or waits for the next start.
    void swapInPlace(double hostRate, uint32_t channelCount, int64_t clock) noexcept;
    std::atomic<PreloadedAudio*> latest;     // not owning
    std::array<PreloadedAudio*, kRetireSlots> retired{};
    std::atomic<uint32_t> retiredRead{0};    // controller side
    std::atomic<uint32_t> retiredWrite{0};   // audio thread
};

} // namespace kestravel::plugins
