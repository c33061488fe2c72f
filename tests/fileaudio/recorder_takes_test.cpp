// One take per start of capture for as long as a destination is armed: names from the chosen
// destination, no frame lost or written twice between takes, and no empty file left behind.

#include "fileaudio/file_recorder.h"
#include "fileaudio/file_status.h"
#include "fileaudio/take_naming.h"
#include "fileaudio/wav_source.h"
#include "recorder_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestravel::plugins::testing {
namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kBlock = 64;

// Loud everywhere: a take ends only where the test ends it.
float loud(uint64_t frame, uint32_t channel)
{
    return 0.25f + takeSample(frame, channel) * 0.5f;
}

PreloadedAudio takeAt(TempDir& tmp, const std::string& name)
{
    return loadWav(tmp.wide(name), kPreloadLimitBytes);
}

// A roll: start at `from`, `frames` frames, then the stop and a tail cut after 0.01 s of
// silence (480 frames at 48 kHz, which the silence pushed after the stop provides).
void roll(FileRecorder& rec, uint64_t from, uint64_t frames)
{
    rec.startCapture(from);
    pushTake(rec, kChannels, from, frames, kBlock, loud);
    rec.requestTailStop(from + frames, 0.01, 10.0, -80.0);
    pushTake(rec, kChannels, from + frames, 600, kBlock, [](uint64_t, uint32_t) { return 0.0f; });
}

TEST(RecorderTakes, EveryStartRecordsANewTakeNamedFromTheDestination)
{
    TempDir tmp;
    FileRecorder rec;
    rec.prepareDestination(tmp.wide("song.wav"), kChannels, 48000);
    const uint64_t starts[] = {0, 10000, 10000 + 1000 + 600 + kBlock, 50000};
    for (size_t i = 0; i < std::size(starts); ++i) {
        ASSERT_TRUE(waitFor([&] { return rec.ready.load(); })) << "take " << i << " not prepared";
        roll(rec, starts[i], 1000);
        ASSERT_TRUE(waitFor([&] { return rec.takesEnded.load() == i + 1; }));
    }
    rec.stopWriter();

    const std::vector<std::string> names{"song-take1.wav", "song-take2.wav", "song-take3.wav", "song.wav"};
    EXPECT_EQ(folderNames(tmp.path("")), names); // the fifth, prepared file went with the writer
    const char* inOrder[] = {"song.wav", "song-take1.wav", "song-take2.wav", "song-take3.wav"};
    const auto history = rec.takeHistory();
    ASSERT_EQ(history.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // 1000 loud frames and the tail's 479 silent ones before the run completes.
        const PreloadedAudio a = takeAt(tmp, inOrder[i]);
        EXPECT_EQ(a.frames(), 1479u) << inOrder[i];
        EXPECT_TRUE(holdsTake(a, kChannels, starts[i], [&](uint64_t f, uint32_t c) {
            return f < starts[i] + 1000 ? loud(f, c) : 0.0f;
        })) << inOrder[i];
        EXPECT_EQ(history[i].path, tmp.wide(inOrder[i]));
        EXPECT_EQ(history[i].frames, 1479u);
    }
}

// A start during the previous take's tail ends that take at the very sample and starts the next
// there: together the two files hold every frame once.
TEST(RecorderTakes, StartDuringATailSplitsAtThatSample)
{
    struct Case {
        const char* name;
        uint64_t restart; // from the take's start; the stop is at 1000
        bool stopFirst;
    };
    const Case cases[] = {{"InTheTail", 1300, true}, {"AtTheStopSample", 1000, true},
                          {"WithoutAStop", 700, false}};
    for (const Case& c : cases) {
        TempDir tmp;
        FileRecorder rec;
        rec.prepareDestination(tmp.wide("a.wav"), kChannels, 48000);
        rec.startCapture(0);
        pushTake(rec, kChannels, 0, std::min<uint64_t>(c.restart, 1000), 100, loud);
        if (c.stopFirst) {
            rec.requestTailStop(1000, 10.0, 60.0, -80.0); // a loud tail that would go on
            pushTake(rec, kChannels, 1000, c.restart - 1000, 100, loud);
        }
        ASSERT_TRUE(waitFor([&] { return rec.ready.load(); })) << c.name;
        rec.startCapture(c.restart);
        pushTake(rec, kChannels, c.restart, 900, 100, loud);
        rec.stopWriter();
        const PreloadedAudio first = takeAt(tmp, "a.wav");
        const PreloadedAudio second = takeAt(tmp, "a-take1.wav");
        EXPECT_EQ(first.frames(), c.restart) << c.name;
        EXPECT_EQ(second.frames(), 900u) << c.name;
        EXPECT_TRUE(holdsTake(first, kChannels, 0, loud)) << c.name;
        EXPECT_TRUE(holdsTake(second, kChannels, c.restart, loud)) << c.name;
    }
}

// Names come from the destination the user chose, never from the last take's name, and the
// first free number is taken: a file someone else put there is never overwritten.
TEST(RecorderTakes, NamesTakeTheFirstFreeNumberOfTheDestination)
{
    TempDir tmp;
    std::ofstream(tmp.path("song.wav")) << "someone else's";
    std::ofstream(tmp.path("song-take2.wav")) << "someone else's";
    FileRecorder rec;
    rec.prepareDestination(chooseTakePath(tmp.wide("song.wav")), kChannels, 48000, tmp.wide("song.wav"));
    for (uint64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitFor([&] { return rec.ready.load(); }));
        roll(rec, i * 5000, 100);
        ASSERT_TRUE(waitFor([&] { return rec.takesEnded.load() == i + 1; }));
    }
    rec.stopWriter();
    const std::vector<std::string> names{"song-take1.wav", "song-take2.wav", "song-take3.wav",
                                         "song-take4.wav", "song.wav"};
    EXPECT_EQ(folderNames(tmp.path("")), names);
    for (const char* mine : {"song-take1.wav", "song-take3.wav", "song-take4.wav"})
        EXPECT_EQ(takeAt(tmp, mine).frames(), 579u) << mine;
    EXPECT_EQ(std::filesystem::file_size(tmp.path("song-take2.wav")), 14u);
}

// A prepared file that never received a frame is removed when given up, but only while it is
// still the file the recorder made: one written to, or put in its place, stays.
TEST(RecorderTakes, GivenUpFilesGoOnlyWhileTheyAreOurs)
{
    struct Case {
        const char* name;
        void (*meddle)(const std::filesystem::path&);
        bool removed;
    };
    const Case cases[] = {
        {"Untouched", [](const std::filesystem::path&) {}, true},
        {"WrittenToByAnother", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "x"; }, false},
        {"Replaced",
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p);
             std::ofstream(p, std::ios::binary) << std::string(44, 'r');
         },
         false},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        if (std::string(c.name) != "Untouched")
            continue; // the recorder's open file cannot be written or replaced there
#endif
        TempDir tmp;
        FileRecorder rec;
        rec.prepareDestination(tmp.wide("song.wav"), kChannels, 48000);
        c.meddle(tmp.path("song.wav"));
        rec.stopWriter();
        EXPECT_EQ(std::filesystem::exists(tmp.path("song.wav")), !c.removed) << c.name;
    }
}

// The destination folder disappears between takes: the start finds no file ready, records
// nothing and says so; once the folder is back, the next start records again.
TEST(RecorderTakes, AStartWithoutAPreparedFileIsMissedAndSaid)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp.path("takes"));
    FileRecorder rec;
    rec.prepareDestination(tmp.wide("takes/song.wav"), kChannels, 48000);
    roll(rec, 0, 100);
    ASSERT_TRUE(waitFor([&] { return rec.takesEnded.load() == 1 && rec.ready.load(); }));
    // The folder goes with the file prepared in it: the next take still records into that file,
    // and the one after finds nothing ready.
    std::filesystem::rename(tmp.path("takes"), tmp.path("moved"));
    roll(rec, 5000, 100);
    ASSERT_TRUE(waitFor([&] { return rec.nextTakeMissing.load(); }));
    EXPECT_FALSE(rec.ready.load());
    const uint64_t missedBefore = rec.missedStarts.load();
    rec.startCapture(10000);
    EXPECT_FALSE(rec.recording.load());
    EXPECT_EQ(rec.missedStarts.load(), missedBefore + 1);
    EXPECT_EQ(statusText(RECORDER, u"", FilePlayer{}, rec),
              "Start not recorded: no take file could be made; check the destination folder");
    EXPECT_TRUE(takePanel(rec).failed);
    EXPECT_EQ(takePanel(rec).failure, "No take file ready: a start records nothing; check the destination folder");

    std::filesystem::create_directory(tmp.path("takes"));
    ASSERT_TRUE(waitFor([&] { return rec.ready.load(); }));
    EXPECT_FALSE(rec.nextTakeMissing.load());
    roll(rec, 20000, 100);
    rec.stopWriter();
    EXPECT_EQ(folderNames(tmp.path("takes")), std::vector<std::string>{"song.wav"});
    EXPECT_EQ(takeAt(tmp, "takes/song.wav").frames(), 579u);
}

// A take that begins before the timeline's zero (a count-in) carries no time reference at all
// rather than a wrong one, and the take panel says why.
TEST(RecorderTakes, ATakeBeforeTheTimelinesZeroHasNoTimeReference)
{
    TempDir tmp;
    FileRecorder rec;
    rec.timestampNewTakes.store(true);
    rec.prepareDestination(tmp.wide("count-in.wav"), kChannels, 48000);
    rec.startCapture(0, -4800, true);
    pushTake(rec, kChannels, 0, 100, kBlock, loud);
    ASSERT_TRUE(waitFor([&] { return rec.framesWritten.load() == 100; }));
    EXPECT_TRUE(rec.takeUnstamped.load());
    EXPECT_NE(takePanel(rec).take.find("no time stamp: began before the timeline's zero"), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return rec.ready.load(); }));
    rec.startCapture(100, 0, true); // at zero: stamped with 0
    pushTake(rec, kChannels, 100, 100, kBlock, loud);
    rec.stopWriter();
    EXPECT_FALSE(walkTake(readAll(tmp.path("count-in.wav"))).bextBody.has_value());
    EXPECT_TRUE(walkTake(readAll(tmp.path("count-in-take1.wav"))).bextBody.has_value());
    const auto history = rec.takeHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_FALSE(history[0].stamped);
    EXPECT_TRUE(history[1].stamped);
    EXPECT_EQ(history[1].timeReference, 0u);
}

// Ending a take without its tail (the host switching processing off) keeps the writer: the
// next start records a new take.
TEST(RecorderTakes, EndingATakeKeepsTheDestinationArmed)
{
    TempDir tmp;
    FileRecorder rec;
    rec.prepareDestination(tmp.wide("s.wav"), 1, 48000);
    rec.startCapture(0);
    pushTake(rec, 1, 0, 300, kBlock, loud);
    rec.endTake();
    EXPECT_FALSE(rec.recording.load());
    pushTake(rec, 1, 300, 100, kBlock, loud); // not recording: not written
    ASSERT_TRUE(waitFor([&] { return rec.ready.load(); }));
    rec.startCapture(1000);
    pushTake(rec, 1, 1000, 200, kBlock, loud);
    rec.stopWriter();
    EXPECT_EQ(takeAt(tmp, "s.wav").frames(), 300u);
    EXPECT_EQ(takeAt(tmp, "s-take1.wav").frames(), 200u);
    EXPECT_TRUE(holdsTake(takeAt(tmp, "s-take1.wav"), 1, 1000, loud));
}

// After a write failure the take panel's disk time is worked out again, never left at the
// figure from before the failure.
TEST(RecorderTakes, FreeSpaceIsAskedAgainAfterAFailure)
{
    TempDir tmp;
    FileRecorder rec;
    FileRecorder::WriterOptions options;
    options.diskBytes = 44 + 8 * 100 + 44; // 100 stereo frames and the next take's header
    std::atomic<int> asked{0};
    options.freeSpace = [&](const std::u16string&) -> uint64_t { return asked++ == 0 ? 1u << 30 : 4096; };
    rec.setWriterOptionsForTesting(options);
    rec.prepareDestination(tmp.wide("full.wav"), kChannels, 48000);
    EXPECT_EQ(rec.freeBytes.load(), uint64_t{1} << 30);
    rec.startCapture(0);
    pushTake(rec, kChannels, 0, 1000, kBlock, loud);
    ASSERT_TRUE(waitFor([&] { return rec.failed.load(); }));
    EXPECT_TRUE(waitFor([&] { return rec.freeBytes.load() == 4096; }));
    rec.stopWriter();
}

// An offline bounce runs faster than the writer makes files: its starts wait for theirs, so no
// roll of the bounce is missed, however close together.
TEST(RecorderTakes, AnOfflineStartWaitsForItsFile)
{
    TempDir tmp;
    FileRecorder rec;
    rec.prepareDestination(tmp.wide("bounce.wav"), kChannels, 48000);
    for (uint64_t i = 0; i < 30; ++i) {
        rec.startCapture(i * 100, static_cast<int64_t>(i * 100), false, true);
        pushTake(rec, kChannels, i * 100, 100, kBlock, loud, true);
    }
    rec.stopWriter();
    EXPECT_EQ(rec.missedStarts.load(), 0u);
    const auto history = rec.takeHistory();
    ASSERT_EQ(history.size(), 30u);
    for (uint64_t i = 0; i < 30; ++i)
        EXPECT_TRUE(holdsTake(loadWav(history[i].path, kPreloadLimitBytes), kChannels, i * 100, loud)) << i;
}

// A hundred rolls, one block apart and with starts in tails: every frame given while capturing
// is in exactly one take, in order, and no file is empty.
TEST(RecorderTakes, AHundredRollsLoseNothingAndLeaveNoEmptyFile)
{
    TempDir tmp;
    FileRecorder rec;
    rec.prepareDestination(tmp.wide("r.wav"), kChannels, 48000);
    uint64_t clock = 0;
    std::vector<std::pair<uint64_t, uint64_t>> expected; // first frame, frames
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(waitFor([&] { return rec.ready.load(); })) << "roll " << i;
        rec.startCapture(clock); // ends the previous take, still in its tail, right here
        expected.push_back({clock, 0});
        pushTake(rec, kChannels, clock, kBlock * 3, kBlock, loud);
        clock += kBlock * 3;
        rec.requestTailStop(clock, 10.0, 60.0, -80.0); // a tail that goes on until the next start
        pushTake(rec, kChannels, clock, kBlock, kBlock, loud);
        clock += kBlock;
        expected.back().second = clock - expected.back().first;
        if (i % 2 == 0) {
            // every other tail lasts a block longer
            pushTake(rec, kChannels, clock, kBlock, kBlock, loud);
            clock += kBlock;
            expected.back().second = clock - expected.back().first;
        }
    }
    rec.stopWriter();
    const auto history = rec.takeHistory();
    ASSERT_EQ(history.size(), expected.size());
    EXPECT_EQ(folderNames(tmp.path("")).size(), expected.size());
    for (size_t i = 0; i < history.size(); ++i) {
        const PreloadedAudio a = loadWav(history[i].path, kPreloadLimitBytes);
        ASSERT_EQ(a.frames(), expected[i].second) << "take " << i;
        EXPECT_TRUE(holdsTake(a, kChannels, expected[i].first, loud)) << "take " << i;
    }
    EXPECT_EQ(rec.droppedFrames.load(), 0u);
}

} // namespace
} // namespace kestravel::plugins::testing
