// The controller and audio-thread side of the recorder; the writer thread is in
// recorder_writer.cpp.

#include "fileaudio/file_recorder.h"

#include "fileaudio/bext_chunk.h"
#include "fileaudio/file_syncer.h"
#include "fileaudio/native_file.h"
#include "fileaudio/take_naming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kestravel::plugins {

namespace {

// Non-finite input is recorded as 0; a select on the exponent bits, so loops vectorise.
float finiteOr0(float v) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits &= (bits & 0x7F800000u) == 0x7F800000u ? 0u : ~0u;
    std::memcpy(&v, &bits, 4);
    return v;
}

// NaN takes the lower bound: a tail setting must never turn into an undefined count.
double clampSetting(double v, double lo, double hi) noexcept
{
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

} // namespace

FileRecorder::FileRecorder()
    : ring(new float[kMinRingSamples]()), events(new RingEvent[kEventSlots]),
      syncer(std::make_unique<FileSyncer>([this](uint64_t take) {
          if (take == takeNumber.load())
              failed.exchange(true); // a sync of an earlier take must not fail this one
      }))
{
}

void FileRecorder::setTrackName(const std::string& name)
{
    std::lock_guard lock(filesMutex);
    trackName = name;
}

uint64_t FileRecorder::ringSamplesFor(uint32_t channelCount, uint32_t rate) noexcept
{
    const uint64_t halfSecond = (uint64_t{channelCount} * rate + 1) / 2;
    uint64_t samples = kMinRingSamples;
    while (samples < halfSecond)
        samples *= 2;
    return samples;
}

void FileRecorder::reserveRing(uint32_t channelCount, uint32_t rate)
{
    if (writer.joinable()) {
        if (!finished.load())
            return; // an armed or running take keeps its ring
        writer.join();
    }
    recording.exchange(false);
    while (pushing.load())
        std::this_thread::yield();
    const uint64_t want = ringSamplesFor(channelCount, rate);
    if (want == ringCapacity)
        return;
    std::unique_ptr<float[]> fresh(new float[want]()); // the old ring stays if this throws
    ring = std::move(fresh);
    ringCapacity = want;
}

FileRecorder::~FileRecorder()
{
    recording.exchange(false);
    stopRequested.exchange(true);
    if (writer.joinable())
        writer.join();
    syncer.reset(); // the last take's files reach the device before the module is gone
}

void FileRecorder::prepareDestination(const std::u16string& firstFile, uint32_t channelCount,
                                      uint32_t rate, const std::u16string& base)
{
    if (recording.load())
        throw std::runtime_error("Stop recording before choosing destination");
    stopWriter();
    if (channelCount < 1 || channelCount > 64 || rate < 8000 || rate > 384000)
        throw std::runtime_error("Invalid recording format");
    if (firstFile.find(u'\0') != std::u16string::npos || base.find(u'\0') != std::u16string::npos)
        throw std::runtime_error("File name contains a NUL character");
    // A device or a folder is refused before anything is opened; the base is checked too,
    // since the next takes' names come from it.
    for (const std::u16string* name : {&firstFile, &base})
        if (const char* why = destinationRefusal(*name))
            throw std::runtime_error(std::string("Cannot create recording file: ") + why);
    if (pathExists(firstFile))
        throw std::runtime_error("Destination exists; choose a new file");

    // The old writer is gone and stopRequested keeps every push and start out, so the ring,
    // positions and settings are ours until the new writer starts.
    recording.exchange(false);
    while (pushing.load())
        std::this_thread::yield();
    reserveRing(channelCount, rate);
    channels.exchange(channelCount);
    sampleRate.exchange(rate);
    readPosition.exchange(0);
    writePosition.exchange(0);
    framesWritten.exchange(0);
    droppedFrames.exchange(0);
    silentCount.exchange(0);
    stopPosition.exchange(kNoPosition);
    partCount.exchange(0);
    takeFrames.exchange(0);
    bytesWritten.exchange(0);
    freeBytes.exchange(kUnknownFreeBytes);
    eventHead.exchange(0);
    eventTail.exchange(0);
    pendingGapFrames = 0;
    nextTakeMissing.exchange(false);
    takeUnstamped.exchange(false);
    stallLimitMs.store(writerOptions.offlineStallLimit.count());
    {
        std::lock_guard lock(filesMutex);
        files.clear();
    }
    takeNumber.fetch_add(1);
    createError.clear();
    failed.exchange(false);
    finished.exchange(false);
    ready.exchange(false);
    stopRequested.exchange(false);

    try {
        writer = std::thread(&FileRecorder::writerThreadMain, this, firstFile, base.empty() ? firstFile : base);
    } catch (...) {
        stopRequested.exchange(true);
        finished.exchange(true); // no writer: back to a recorder without a destination
        throw;
    }
    if (writerOptions.whileArming)
        writerOptions.whileArming();
    const auto giveUp = std::chrono::steady_clock::now() + writerOptions.armingLimit;
    while (!ready.load() && !failed.load() && !finished.load() && !recording.load()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            // The disk does not answer. The writer ends as soon as it can and removes the file
            // it may still create.
            stopCapture();
            throw std::runtime_error("Recording file not created in time; check the destination disk");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (failed.load() && partCount.load() == 0 && !recording.load() && !ready.load()) {
        const char* why = createError ? fileErrorReason(createError) : nullptr;
        throw std::runtime_error(why ? std::string("Cannot create recording file: ") + why
                                     : std::string("Cannot create recording file"));
    }
}

std::vector<std::u16string> FileRecorder::takeFiles() const
{
    std::lock_guard lock(filesMutex);
    return files;
}

std::vector<FileRecorder::TakeRecord> FileRecorder::takeHistory() const
{
    std::lock_guard lock(historyMutex);
    return history;
}

void FileRecorder::stopWriter()
{
    if (!writer.joinable())
        return;
    stopCapture();
    writer.join();
}

void FileRecorder::stopCapture() noexcept
{
    // Ordered before the flags a push or start reads under `pushing`: after this, none begins.
    stopRequested.exchange(true);
    recording.exchange(false);
}

void FileRecorder::endTake() noexcept
{
    suspended.exchange(true);
    while (pushing.load())
        std::this_thread::yield();
    // No push or start can run now: this thread is the ring's producer for a moment.
    if (recording.exchange(false))
        publishMark(kEndEvent, producedPosition());
    suspended.exchange(false);
}

void FileRecorder::startCapture(uint64_t position) noexcept
{
    startCapture(position, static_cast<int64_t>(position), timestampNewTakes.load());
}

void FileRecorder::startCapture(uint64_t position, int64_t timelinePosition, bool timestamp,
                                bool waitForTake) noexcept
{
    pushing.store(true);
    if (stopRequested.load() || suspended.load()) {
        pushing.store(false);
        return;
    }
    const uint64_t w = producedPosition();
    // Room for the end of a running take and the new start, whatever the gaps queued.
    const bool room = eventHead.load(std::memory_order_relaxed) -
                          eventTail.load(std::memory_order_acquire) + 2 <= kEventSlots;
    if (recording.load() && room) {
        // A take still capturing (a tail, or a start without a stop) ends at this very sample.
        recording.store(false);
        publishMark(kEndEvent, w);
    }
    if (waitForTake && room)
        waitForPreparedTake();
    if (!room || !ready.exchange(false)) {
        missedStarts.fetch_add(1);
        pushing.store(false);
        return;
    }
    pendingGapFrames = 0; // drops the old take could not report stay counted there
    droppedFrames.store(0);
    publishMark(timestamp ? kStampedStartEvent : kStartEvent, w, timelinePosition);
    startPosition.exchange(position);
    stopPosition.exchange(kNoPosition);
    silentCount.exchange(0);
    recording.exchange(true);
    pushing.store(false);
}

void FileRecorder::requestTailStop(uint64_t position, double silenceSeconds, double maxTailSeconds,
                                   double thresholdDb) noexcept
{
    const double rate = sampleRate.load();
    silenceSamples.exchange(static_cast<uint64_t>(rate * clampSetting(silenceSeconds, 0.01, 10.0)));
    maxTailSamples.exchange(static_cast<uint64_t>(rate * clampSetting(maxTailSeconds, 0.01, 3600.0)));
    silenceThreshold.exchange(
        static_cast<float>(std::pow(10.0, clampSetting(thresholdDb, -120.0, -6.0) / 20.0)));
    stopPosition.exchange(position);
}

void FileRecorder::pushBlock(const float* const* buffers, uint32_t bufferCount, uint32_t frames,
                             uint64_t blockStart, bool waitForSpace) noexcept
{
    pushing.store(true);
    if (!recording.load() || suspended.load()) {
        pushing.store(false);
        return;
    }
    // A take whose file failed still goes through the ring: the writer counts its frames as
    // dropped until the take ends.
    const uint32_t ch = channels.load(std::memory_order_relaxed);
    uint64_t w = writePosition.load(std::memory_order_relaxed);
    const uint64_t r = readPosition.load(std::memory_order_acquire); // one snapshot per block
    const uint64_t s = startPosition.load();
    const uint64_t e = stopPosition.load();
    const uint64_t silenceRun = silenceSamples.load(std::memory_order_relaxed);
    const uint64_t maxTail = maxTailSamples.load(std::memory_order_relaxed);
    const float threshold = silenceThreshold.load(std::memory_order_relaxed);
    uint64_t silent = silentCount.load(std::memory_order_relaxed);
    uint64_t dropped = 0;
    bool autoStop = false;
    const Channels in{buffers, bufferCount};
    // The snapshot of r fixes the free space for the whole block: once a frame does not fit,
    // none after it does, so frames are stored or dropped in runs. Only an offline push looks
    // again, after waiting for the writer.
    uint64_t roomFrames = (ringCapacity - (w - r)) / ch;
    // Drops the gap queue could not take yet belong right here: until they are published
    // nothing may be stored after them.
    if (pendingGapFrames > 0) {
        if (publishGap(w, pendingGapFrames))
            pendingGapFrames = 0;
        else
            roomFrames = 0;
    }

    // Frames before the start are skipped.
    uint32_t i = blockStart < s ? static_cast<uint32_t>(std::min<uint64_t>(s - blockStart, frames)) : 0;
    while (i < frames) {
        const uint64_t g = blockStart + i;
        uint32_t run = 1;
        if (g >= e) {
            // In the tail every frame is tested alone.
            float peak = 0.0f;
            for (uint32_t c = 0; c < ch; ++c) {
                const float a = std::fabs(in.at(c, i));
                if (a > peak) // NaN never raises the peak
                    peak = a;
            }
            silent = peak <= threshold ? silent + 1 : 0;
            if (silent >= silenceRun || g - e >= maxTail) {
                recording.store(false);
                autoStop = true;
                break; // this frame is not written
            }
        } else {
            run = static_cast<uint32_t>(std::min<uint64_t>(frames - i, e - g)); // up to the tail
        }
        uint32_t stored = 0;
        for (;;) {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(run - stored, roomFrames));
            storeFrames(in, i + stored, n, w, ch);
            w += uint64_t{n} * ch;
            roomFrames -= n;
            stored += n;
            if (stored == run || !waitForSpace)
                break;
            // The writer can only make room from samples it has been shown.
            writePosition.store(w, std::memory_order_release);
            roomFrames = waitForRoom(w, ch);
            if (roomFrames == 0) {
                waitForSpace = false; // it gave up: the rest of the block drops as usual
                break;
            }
        }
        dropped += run - stored; // whole frames only, never a part of one
        i += run;
    }
    silentCount.store(silent, std::memory_order_relaxed);
    if (dropped) {
        droppedFrames.fetch_add(dropped);
        // Drops come after every stored frame of the block, so they all sit at w. The writer
        // fills them with silence there: the file stays on the timeline it was recorded on.
        if (pendingGapFrames > 0 || !publishGap(w, dropped))
            pendingGapFrames += dropped;
    }
    if (autoStop && !publishMark(kEndEvent, w))
        recording.store(true); // no room to say so: the tail goes on, to be ended by a later frame
    writePosition.store(w, std::memory_order_release); // after the samples and events it covers
    pushing.store(false);
}

bool FileRecorder::publishGap(uint64_t w, uint64_t frames) noexcept
{
    const uint64_t head = eventHead.load(std::memory_order_relaxed);
    const uint64_t tail = eventTail.load(std::memory_order_acquire);
    if (head != tail) {
        // Still queued at the same place (the writer has not moved since): grow it, unless the
        // writer has just taken it.
        RingEvent& last = events[(head - 1) % kEventSlots];
        if (last.kind.load(std::memory_order_relaxed) == kGapEvent &&
            last.position.load(std::memory_order_relaxed) == w) {
            uint64_t v = last.frames.load();
            while ((v & kGapTaken) == 0)
                if (last.frames.compare_exchange_weak(v, v + frames))
                    return true;
        }
    }
    if (head - tail + kSlotsKeptForMarks >= kEventSlots)
        return false;
    RingEvent& gap = events[head % kEventSlots];
    gap.kind.store(kGapEvent, std::memory_order_relaxed);
    gap.position.store(w, std::memory_order_relaxed);
    gap.frames.store(frames, std::memory_order_relaxed);
    eventHead.store(head + 1, std::memory_order_release);
    return true;
}

bool FileRecorder::publishMark(uint64_t kind, uint64_t w, int64_t timeline) noexcept
{
    const uint64_t head = eventHead.load(std::memory_order_relaxed);
    if (head - eventTail.load(std::memory_order_acquire) >= kEventSlots)
        return false;
    RingEvent& mark = events[head % kEventSlots];
    mark.kind.store(kind, std::memory_order_relaxed);
    mark.position.store(w, std::memory_order_relaxed);
    mark.frames.store(kGapTaken, std::memory_order_relaxed); // never grown as a gap
    mark.timeline.store(timeline, std::memory_order_relaxed);
    eventHead.store(head + 1, std::memory_order_release);
    return true;
}

void FileRecorder::waitForPreparedTake() const noexcept
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallLimitMs.load());
    while (!ready.load() && !finished.load() && !stopRequested.load() && !nextTakeMissing.load() &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

uint64_t FileRecorder::waitForRoom(uint64_t w, uint32_t ch) const noexcept
{
    // Progress is any byte reaching the disk, not only ring space: a slow disk that keeps
    // moving is waited for however long the bounce takes.
    uint64_t r = readPosition.load(std::memory_order_acquire);
    uint64_t b = bytesWritten.load();
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        const uint64_t room = (ringCapacity - (w - r)) / ch;
        if (room > 0)
            return room;
        if (failed.load() || finished.load())
            return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const uint64_t now = readPosition.load(std::memory_order_acquire);
        const uint64_t bytes = bytesWritten.load();
        if (now != r || bytes != b) {
            r = now;
            b = bytes;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(stallLimitMs.load())) {
            return 0;
        }
    }
}

void FileRecorder::storeFrames(const Channels& in, uint32_t first, uint32_t count, uint64_t w,
                               uint32_t ch) noexcept
{
    float* const dst = ring.get();
    const uint64_t mask = ringCapacity - 1;
    uint32_t k = 0;
    while (k < count) {
        const uint64_t index = (w + uint64_t{k} * ch) & mask;
        const uint64_t whole = (ringCapacity - index) / ch; // frames before the ring's end
        if (whole == 0) {
            // A frame across the ring's end, sample by sample.
            for (uint32_t c = 0; c < ch; ++c)
                dst[(index + c) & mask] = finiteOr0(in.at(c, first + k));
            ++k;
            continue;
        }
        // Channel by channel: each source is read in order, the ring written with a stride.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - k, whole));
        float* const base = dst + index;
        for (uint32_t c = 0; c < ch; ++c) {
            const float* src = in.row(c);
            if (src) {
                src += first + k;
                for (uint32_t j = 0; j < n; ++j)
                    base[uint64_t{j} * ch + c] = finiteOr0(src[j]);
            } else {
                for (uint32_t j = 0; j < n; ++j)
                    base[uint64_t{j} * ch + c] = 0.0f;
            }
        }
        k += n;
    }
}

} // namespace kestravel::plugins
