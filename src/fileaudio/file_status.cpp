/*
 * Turns the atomic fields of a FilePlayer or FileRecorder into what the UI shows. moduleStatus
 * picks one state, and sometimes facts, for a module; statusText flattens that into a line;
 * takePanel builds the recorder's take panel. Each field is a separate atomic load, so the values
 * may come from slightly different moments. Both objects are only read, never changed.
 */
#include "fileaudio/file_status.h"

#include "core/text_utf.h"
#include "kestravel/take_texts.h"

namespace kestravel::plugins {

ModuleStatus moduleStatus(ModuleKind kind, const std::u16string& destinationPath, const FilePlayer& player,
                          const FileRecorder& recorder)
{
    ModuleStatus status;
    if (kind == PLAYER) {
        if (destinationPath.empty()) {
            status.state = StatusState::ChooseFile;
            return status;
        }
        status.state = player.playing.load() ? StatusState::Playing : StatusState::Ready;
        status.fileName = fileNameOf(destinationPath);
        status.facts = player.streamFacts();
        return status;
    }
    // A kind other than PLAYER or RECORDER gets the default-constructed status.
    if (kind != RECORDER)
        return status;
    // The checks run in priority order, and only the first match sets the state: a failure hides
    // recording, and recording hides an armed take.
    if (recorder.failed.load()) {
        status.state = StatusState::Failed;
    } else if (recorder.recording.load()) {
        status.state = StatusState::Recording;
        status.facts = {{"Recording " + std::to_string(recorder.framesWritten.load()) + " frames"},
                        {"dropped " + std::to_string(recorder.droppedFrames.load()), true}};
    } else if (recorder.ready.load()) {
        status.state = StatusState::Armed;
    } else if (recorder.nextTakeMissing.load() && !recorder.finished.load()) {
        status.state = recorder.missedStarts.load() > 0 ? StatusState::StartNotRecorded : StatusState::NoTakeFile;
    } else if (recorder.finished.load() && recorder.fileCreated.load() && !destinationPath.empty()) {
        status.state = StatusState::Finalized;
        status.fileName = fileNameOf(destinationPath);
    } else {
        status.state = StatusState::ChooseDestination;
    }
    return status;
}

std::string statusText(ModuleKind kind, const std::u16string& destinationPath,
                       const FilePlayer& player, const FileRecorder& recorder)
{
    return flatText(moduleStatus(kind, destinationPath, player, recorder));
}

TakePanel takePanel(const FileRecorder& recorder)
{
    TakePanel panel;
    const bool running = !recorder.finished.load();
    // A running writer with no prepared or capturing take and no next file makes the panel show a
    // failure. Its own message is used only when the recorder itself has not failed.
    const bool noNextTake = running && !recorder.ready.load() && !recorder.recording.load() &&
                            recorder.nextTakeMissing.load();
    panel.failed = recorder.failed.load() || noNextTake;
    if (noNextTake && !recorder.failed.load())
        panel.failure = "No take file ready: a start records nothing; check the destination folder";
    panel.shown = panel.failed || recorder.ready.load() || recorder.recording.load();
    if (!panel.shown)
        return panel;
    const uint64_t rate = recorder.sampleRate.load();
    // Four bytes per 32-bit float sample: 48000 Hz stereo gives 48000 x 2 x 4 = 384000 bytes/s.
    const uint64_t bytesPerSecond = rate * recorder.channels.load() * 4;
    // A rate of zero gives 0 seconds and avoids dividing by zero.
    const uint64_t seconds = rate ? recorder.takeFrames.load() / rate : 0;
    panel.take = "Take " + clockText(seconds) + " | " + sizeText(recorder.bytesWritten.load()) + " | dropped " +
                 std::to_string(recorder.droppedFrames.load());
    if (recorder.takeUnstamped.load())
        panel.take += " | no time stamp: began before the timeline's zero";
    const uint64_t free = recorder.freeBytes.load();
    if (free == kUnknownFreeBytes || bytesPerSecond == 0) {
        panel.disk = "Disk: free space unknown";
    } else {
        // Whole seconds left at the current rate: 1920000000 free bytes / 384000 = 5000 s.
        // lowSpace is set when this is under kLowSpaceSeconds.
        const uint64_t left = free / bytesPerSecond;
        panel.lowSpace = left < kLowSpaceSeconds;
        panel.disk = "Disk: " + clockText(left) + " left at " + sizeText(bytesPerSecond) + "/s";
    }
    return panel;
}

} // namespace kestravel::plugins
