/*
 * Checks the text layer around file audio: UTF-8 and UTF-16 conversion, the last name in a path,
 * status lines for each module kind, and how take paths are named, chosen and refused. Status
 * flows one way: `moduleStatus` reads a `FilePlayer` or `FileRecorder` into a `ModuleStatus`
 * struct, `flatText` and `statusParts` render that struct, and `statusText` yields the flat line.
 * `chooseTakePath` probes candidate names through an existence predicate, either passed in or the
 * real disk. `destinationRefusal` and `fileErrorReason` turn a path or a system error into the
 * words shown to the user, or null when there is nothing to say.
 */
#include "fileaudio/file_status.h"
#include "fileaudio/native_file.h"
#include "fileaudio/take_naming.h"
#include "core/text_utf.h"
#include "recorder_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace kestravel::plugins::testing {
namespace {

TEST(Utf, RoundTripsValidText)
{
    // The samples sit on each UTF-8 length boundary (U+007F/U+0080, U+07FF/U+0800, U+FFFF/U+10000)
    // and include U+10FFFF, the highest code point, so each encoded width is converted both ways.
    const std::u16string samples[] = {u"", u"plain.wav", u"T\u00ebst \u97f3\u58f0", u"\U0001F3B5\U0010FFFF",
                                      u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"};
    for (const std::u16string& s : samples) {
        const auto utf8 = utf16ToUtf8(s);
        ASSERT_TRUE(utf8);
        EXPECT_EQ(utf8ToUtf16(*utf8), s);
    }
    // A worked pair: U+00E9 takes two bytes (C3 A9), and U+1F3B5, a surrogate pair in UTF-16,
    // becomes four bytes (F0 9F 8E B5).
    EXPECT_EQ(*utf16ToUtf8(u"\u00e9\U0001F3B5"), "\xC3\xA9\xF0\x9F\x8E\xB5");
}

TEST(Utf, RejectsInvalidInput)
{
    // Each input must yield no value at all, never a partial string. The five-byte lead and the
    // lead byte followed by '(' cover lengths and continuations that are not allowed.
    const std::string badUtf8[] = {
        "\x80",             // lone continuation
        "\xC3",             // truncated
        "\xE2\x82",         // truncated
        "\xC0\xAF",         // overlong
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "a\xC3(b",
    };
    for (const std::string& s : badUtf8)
        EXPECT_FALSE(utf8ToUtf16(s)) << "accepted " << ::testing::PrintToString(s);
    // Unpaired surrogates: a lone high, a lone low after text, a high followed by a non-surrogate,
    // and a high at the very end.
    const std::u16string badUtf16[] = {u"\xD800", u"a\xDC00", u"\xD800x", u"\xDBFF"};
    for (const std::u16string& s : badUtf16)
        EXPECT_FALSE(utf16ToUtf8(s));
    // The lossy form puts U+FFFD (EF BF BD) in place of the lone surrogate and keeps its
    // neighbours. The literal is split because a 'b' right after \xBD would be read as one more
    // hex digit of that escape.
    EXPECT_EQ(utf16ToUtf8Lossy(std::u16string(u"a") + u"\xD800" + u"b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf, PathsWithNonAsciiNamesReachTheFileSystem)
{
    TempDir tmp;
    // The name mixes two-byte Latin letters with an astral character. It is checked both through
    // `pathExists` and by listing the folder, so the test does not only see the library agree with
    // itself.
    const std::u16string path = u16(tmp.dir) + u"/\u00c5ngstr\u00f6m-\U0001F3B5.txt";
    writeAll(toFsPath(path), {1, 2});
    EXPECT_TRUE(pathExists(path));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.dir))
        found = found || u16(entry.path().filename()) == u"\u00c5ngstr\u00f6m-\U0001F3B5.txt";
    EXPECT_TRUE(found);
#ifndef _WIN32
    // A lone surrogate cannot be spelled in UTF-8, so `toFsPath` throws here, while `pathExists`
    // quietly answers false.
    EXPECT_THROW(toFsPath(u"a\xD800"), std::runtime_error); // no UTF-8 spelling
    EXPECT_FALSE(pathExists(u"a\xD800"));
#endif
}

TEST(FileName, LastComponentAsUtf8)
{
    // Both separator kinds count on every system. A drive letter without a separator is stripped,
    // a trailing separator leaves an empty name, and an invalid surrogate comes out as U+FFFD.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"C:\\a\\b\\loop.wav", "loop.wav"},
        {u"/home/me/take.wav", "take.wav"},
        {u"C:\\mixed/dirs\\x.wav", "x.wav"},
        {u"C:drive-relative.wav", "drive-relative.wav"},
        {u"plain.wav", "plain.wav"},
        {u"C:\\music\\", ""},
        {u"D:\\\u97f3\u58f0\\\u00e9t\u00e9.wav", "\xC3\xA9t\xC3\xA9.wav"},
        {u"/x/a\xD800.wav", "a\xEF\xBF\xBD.wav"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(fileNameOf(path), name);
}

TEST(Status, EveryLineOfEveryKind)
{
    TempDir tmp;
    FilePlayer player;
    FileRecorder rec;
    // With no path the player asks for a file; with one it shows only the last name, followed by
    // its state.
    EXPECT_EQ(statusText(PLAYER, u"", player, rec), "Choose a WAV file. Disk is never read in the audio callback.");
    EXPECT_EQ(statusText(PLAYER, u"C:\\a\\b\\loop.wav", player, rec), "loop.wav | Ready");
    PreloadedAudio a;
    a.channels = 1;
    a.sampleRate = 48000;
    // Ten mono frames are enough to install, and `startPlayback` changes the state from Ready to
    // Playing.
    a.samples.assign(10, 0.0f);
    player.install(std::move(a));
    player.startPlayback(0, 0);
    EXPECT_EQ(statusText(PLAYER, u"/m/loop.wav", player, rec), "loop.wav | Playing");

    // Each of these kinds gets the same fixed line, whatever path it is given.
    for (ModuleKind k : {INPUT, OUTPUT, SUMMING, BREAKOUT, FADER_BANK, DISTRIBUTOR})
        EXPECT_EQ(statusText(k, u"C:\\x.wav", player, rec), "Host audio ports | Digital processing | No extra hardware engine");

    const std::u16string dest = tmp.wide("rec.wav");
    // Until `prepareDestination` runs, a path alone does not arm the recorder.
    EXPECT_EQ(statusText(RECORDER, dest, player, rec), "Choose a NEW WAV destination before playback");
    rec.prepareDestination(dest, 2, 48000);
    EXPECT_EQ(statusText(RECORDER, dest, player, rec), "Armed and ready");
    rec.startCapture(0);
    // Right after `startCapture` nothing has been pushed yet, so both counts read 0.
    EXPECT_EQ(statusText(RECORDER, dest, player, rec), "Recording 0 frames; dropped 0");
    pushTake(rec, 2, 0, 48000);
    // The written count is polled because it can lag behind the push.
    ASSERT_TRUE(waitFor([&] { return rec.framesWritten.load() == 48000; }));
    EXPECT_EQ(statusText(RECORDER, dest, player, rec), "Recording 48000 frames; dropped 0");
    rec.stopWriter();
    // Once finalized, the line names the file by its last name. With an empty path it falls back
    // to asking for a destination.
    EXPECT_EQ(statusText(RECORDER, dest, player, rec), "Finalized rec.wav");
    EXPECT_EQ(statusText(RECORDER, u"", player, rec), "Choose a NEW WAV destination before playback");

    // Whether or not preparing in a missing folder throws, the recorder must end in the failed
    // state, so any exception is swallowed here.
    FileRecorder broken;
    try {
        broken.prepareDestination(tmp.wide("missing/x.wav"), 2, 48000);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(statusText(RECORDER, dest, player, broken), "Recording failed; inspect output disk");
}

// Every state's line as hosts read it, built from the struct alone.
TEST(Status, FlatTextFromTheStruct)
{
    // A fact shared by several cases. It always opens a new segment after " | ".
    const StatusFact nextTake{"next take: other.wav"};
    const struct {
        ModuleStatus status;
        const char* text;
    } cases[] = {
        {{StatusState::HostPorts, "", {}}, "Host audio ports | Digital processing | No extra hardware engine"},
        {{StatusState::ChooseFile, "", {}}, "Choose a WAV file. Disk is never read in the audio callback."},
        {{StatusState::Ready, "loop.wav", {}}, "loop.wav | Ready"},
        {{StatusState::Playing, "loop.wav", {}}, "loop.wav | Playing"},
        {{StatusState::Ready, "long.wav", {{"from disk"}, {"underruns 0", true}}},
         "long.wav | Ready | from disk; underruns 0"},
        {{StatusState::Playing,
          "take.wav",
          {{"from disk, 4 parts"},
           {"underruns 12", true},
           {"locate waits 192", true},
           {"take-2.wav is missing; played up to it"},
           {"Read failed: gone"}}},
         "take.wav | Playing | from disk, 4 parts; underruns 12; locate waits 192 | take-2.wav is missing; played up "
         "to it | Read failed: gone"},
        {{StatusState::ChooseDestination, "", {}}, "Choose a NEW WAV destination before playback"},
        {{StatusState::ChooseDestination, "", {nextTake}},
         "Choose a NEW WAV destination before playback | next take: other.wav"},
        {{StatusState::Armed, "", {}}, "Armed and ready"},
        {{StatusState::Armed, "", {nextTake}}, "Armed and ready | next take: other.wav"},
        {{StatusState::Recording, "", {{"Recording 48000 frames"}, {"dropped 0", true}}},
         "Recording 48000 frames; dropped 0"},
        {{StatusState::Recording, "", {{"Recording 0 frames"}, {"dropped 7", true}, nextTake}},
         "Recording 0 frames; dropped 7 | next take: other.wav"},
        {{StatusState::NoTakeFile, "", {}}, "No take file could be made; check the destination folder"},
        {{StatusState::StartNotRecorded, "", {}},
         "Start not recorded: no take file could be made; check the destination folder"},
        {{StatusState::Finalized, "take.wav", {}}, "Finalized take.wav"},
        {{StatusState::Finalized, "song-take1.wav", {nextTake}}, "Finalized song-take1.wav | next take: other.wav"},
        {{StatusState::Failed, "", {}}, "Recording failed; inspect output disk"},
    };
    // A fact flagged true joins the one before it with "; ", while an unflagged fact starts a new
    // " | " segment. For example, {"from disk"}, {"underruns 0", true} renders as "from disk;
    // underruns 0".
    for (const auto& c : cases) {
        EXPECT_EQ(flatText(c.status), c.text);
        // `statusParts` cuts the flat line around the file name, so the editor can style the name
        // without parsing. The three parts joined again must equal the flat text.
        const StatusParts parts = statusParts(c.status);
        EXPECT_EQ(parts.name, c.status.fileName) << c.text;
        EXPECT_EQ(parts.before + parts.name + parts.after, c.text);
    }
}

// The file room hands the editor the name and the facts apart; nothing is parsed back.
TEST(Status, FileRoomComposesTheStruct)
{
    TempDir tmp;
    FileRecorder rec;
    const std::u16string take = tmp.wide("long take.wav");
    rec.prepareDestination(take, 2, 48000);
    rec.startCapture(0);
    pushTake(rec, 2, 0, 4800);
    ASSERT_TRUE(waitFor([&] { return rec.framesWritten.load() == 4800; }));
    // While recording, the struct carries no file name; the frame count and the dropped count are
    // flagged facts.
    EXPECT_EQ(moduleStatus(RECORDER, take, FilePlayer{}, rec),
              (ModuleStatus{StatusState::Recording, "", {{"Recording 4800 frames"}, {"dropped 0", true}}}));
    rec.stopWriter();
    // After finalizing, the name keeps its space and carries no facts.
    EXPECT_EQ(moduleStatus(RECORDER, take, FilePlayer{}, rec),
              (ModuleStatus{StatusState::Finalized, "long take.wav", {}}));

    FilePlayer player;
    // The limit is far below the size of the 4800-frame take, so the player reads it from disk
    // instead of preloading it. The streaming facts then appear both in the struct and in
    // `streamStatus`, which starts with its own separator.
    player.preloadLimitBytes = 1000; // streams
    player.load(take);
    EXPECT_EQ(moduleStatus(PLAYER, take, player, rec),
              (ModuleStatus{StatusState::Ready, "long take.wav", {{"from disk"}, {"underruns 0", true}}}));
    EXPECT_EQ(statusText(PLAYER, take, player, rec), "long take.wav | Ready | from disk; underruns 0");
    EXPECT_EQ(player.streamStatus(), " | from disk; underruns 0");
}

TEST(TakeNaming, StemAndDirectory)
{
    // The directory prefix keeps its trailing separator, and the stem loses only the last
    // extension. A name that is nothing but ".wav" keeps it as the stem, a trailing dot is
    // dropped, and ".." stays whole.
    const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
        {u"C:\\rec\\song.wav", u"C:\\rec\\", u"song"},
        {u"/rec/a.b.wav", u"/rec/", u"a.b"},
        {u"/rec/.wav", u"/rec/", u".wav"},
        {u"/rec/noext", u"/rec/", u"noext"},
        {u"/rec/trailing.", u"/rec/", u"trailing"},
        {u"song.wav", u"", u"song"},
        {u"/rec/..", u"/rec/", u".."},
    };
    for (const auto& [path, dir, stem] : cases) {
        EXPECT_EQ(directoryPrefixOf(path), dir);
        EXPECT_EQ(stemOf(path), stem);
    }
}

// The existence test is a set of names, so no case touches the disk.
TEST(TakeNaming, ChoosesTheFirstFreeName)
{
    struct Case {
        const char* name;
        std::u16string stored;
        std::set<std::u16string> existing;
        uint32_t limit;
        std::u16string expected;
    };
    // The numbered names always end in lower-case ".wav". A take of a take gets a second suffix
    // rather than a new number, and when every number up to the limit is taken, the last candidate
    // is returned instead of an error.
    const Case cases[] = {
        {"free stored path", u"C:\\rec\\song.wav", {}, kMaxTakeNumber, u"C:\\rec\\song.wav"},
        {"stored exists", u"C:\\rec\\song.wav", {u"C:\\rec\\song.wav"}, kMaxTakeNumber, u"C:\\rec\\song-take1.wav"},
        {"upper-case extension", u"C:\\rec\\song.WAV", {u"C:\\rec\\song.WAV"}, kMaxTakeNumber,
         u"C:\\rec\\song-take1.wav"},
        {"first gap", u"/r/s.wav", {u"/r/s.wav", u"/r/s-take1.wav", u"/r/s-take2.wav", u"/r/s-take4.wav"},
         kMaxTakeNumber, u"/r/s-take3.wav"},
        {"take of a take", u"C:\\rec\\song-take1.wav", {u"C:\\rec\\song-take1.wav"}, kMaxTakeNumber,
         u"C:\\rec\\song-take1-take1.wav"},
        {"all taken returns the last", u"/r/s.wav", {u"/r/s.wav", u"/r/s-take1.wav", u"/r/s-take2.wav", u"/r/s-take3.wav"},
         3, u"/r/s-take3.wav"},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const auto exists = [&](const std::u16string& p) {
            ++calls;
            return c.existing.count(p) != 0;
        };
        EXPECT_EQ(chooseTakePath(c.stored, exists, c.limit), c.expected) << c.name;
        // At most one probe for the stored path plus one for each number up to the limit.
        EXPECT_LE(calls, static_cast<int>(c.limit) + 1) << c.name;
    }
}

TEST(TakeNaming, DefaultLimitNumbersUpTo99999)
{
    std::u16string last;
    const auto everything = [&](const std::u16string& p) {
        last = p;
        return true;
    };
    // Since every name exists, the chooser walks the whole default range and lands on 99999.
    EXPECT_EQ(chooseTakePath(u"/r/s.wav", everything), u"/r/s-take99999.wav");
}

TEST(TakeNaming, FailingExistenceTestPropagates)
{
    // An error from the existence test must leave `chooseTakePath` as it is, never be read as
    // "absent".
    const auto failing = [](const std::u16string& p) -> bool {
        throw std::filesystem::filesystem_error("exists", toFsPath(p),
                                                std::make_error_code(std::errc::permission_denied));
    };
    EXPECT_THROW(chooseTakePath(u"/r/s.wav", failing), std::filesystem::filesystem_error);

#ifndef _WIN32 // an over-long name is simply absent on Windows
    TempDir tmp;
    // A single 300-character folder name is more than these file systems accept, so the disk check
    // itself fails, and the error text names the "exists" step.
    try {
        chooseTakePath(tmp.wide(std::string(300, 'y') + "/s.wav"));
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
#endif
}

// Windows' own rule, applied on every system: the part of the file name before its first dot,
// trailing spaces ignored, in any case; device paths whatever follows them.
TEST(TakeNaming, DeviceNamesAndFoldersAreRefused)
{
    // These are the only two refusal texts. An empty expected string stands for acceptance, where
    // `destinationRefusal` returns null.
    const std::string device = kReservedDeviceName;
    const std::string folder = kFolderNotFile;
    const std::pair<std::u16string, std::string> cases[] = {
        {u"C:\\rec\\NUL", device},
        {u"C:\\rec\\nul.wav", device},
        {u"C:\\rec\\Nul.txt.wav", device},
        {u"/rec/NUL .wav", device},
        {u"/rec/con", device},
        {u"prn.wav", device},
        {u"D:/aux.wav", device},
        {u"C:\\rec\\COM1.wav", device},
        {u"C:\\rec\\lpt9", device},
        {u"C:\\rec\\CONIN$.wav", device},
        {u"C:\\rec\\conout$", device},
        {u"\\\\.\\NUL", device},
        {u"\\\\.\\C:\\rec\\a.wav", device},
        {u"//./pipe/x", device},
        {u"\\\\?\\GLOBALROOT\\Device\\Null", device},
        {u"\\\\?\\globalroot\\Device\\Null", device},
        {u"\\??\\C:\\a.wav", device},
        {u"C:\\rec\\", folder},
        {u"/rec/", folder},
        // Names that only look like devices are files.
        {u"C:\\rec\\null.wav", ""},
        {u"C:\\rec\\NUL-take1.wav", ""},
        {u"C:\\rec\\COM0.wav", ""},
        {u"C:\\rec\\COM10.wav", ""},
        {u"C:\\rec\\LPT.wav", ""},
        {u"C:\\rec\\a.NUL", ""},
        {u"C:\\NUL\\a.wav", ""}, // the folder part is the system's to judge
        {u"C:\\rec\\ CON.wav", ""},
        {u"\\\\?\\C:\\rec\\x.wav.", ""},
        {u"\\\\?\\UNC\\server\\share\\a.wav", ""},
        {u"\\\\server\\share\\a.wav", ""},
        {u"song.wav", ""},
    };
    for (const auto& [path, want] : cases) {
        // Null is turned into an empty string so that acceptance and refusal compare in a single
        // `EXPECT_EQ`.
        const char* why = destinationRefusal(path);
        EXPECT_EQ(why ? std::string(why) : std::string(), want) << *utf16ToUtf8(path);
    }
    // Every name derived from an accepted destination is accepted too, and from a refused one
    // nothing is ever derived.
    EXPECT_EQ(destinationRefusal(numberedSibling(u"C:\\rec\\NUL ", u"-take", 1)), nullptr);
    // A device is never looked up, nor numbered around: preparing the name refuses it.
    const auto everythingExists = [](const std::u16string&) { return true; };
    // Without this rule, "NUL.wav" would be numbered to "NUL-take1.wav", a name that is accepted,
    // and the refusal would be skipped.
    EXPECT_EQ(chooseTakePath(u"C:\\rec\\NUL.wav", everythingExists), u"C:\\rec\\NUL.wav");
    EXPECT_EQ(chooseTakePath(u"C:\\rec\\", everythingExists), u"C:\\rec\\");
    // The number goes after the first dot here, so the name before that dot is still "COM1" and
    // the sibling is refused too.
    EXPECT_EQ(destinationRefusal(numberedSibling(u"C:\\rec\\COM1.x.wav", u"-part", 2)),
              std::string_view(kReservedDeviceName));
}

// The system's error, in the words a user acts on.
TEST(TakeNaming, FileErrorReasons)
{
    // The portable errc values are listed alongside raw system codes, so each path through the
    // mapping is covered: Win32 error numbers on Windows, errno values elsewhere.
    const std::pair<std::error_code, const char*> cases[] = {
        {std::make_error_code(std::errc::no_such_file_or_directory), "Folder does not exist"},
        {std::make_error_code(std::errc::not_a_directory), "Folder does not exist"},
        {std::make_error_code(std::errc::permission_denied), "Access denied"},
        {std::make_error_code(std::errc::read_only_file_system), "Access denied"},
        {std::make_error_code(std::errc::filename_too_long), "File name too long"},
        {std::make_error_code(std::errc::no_space_on_device), "Disk full"},
        {std::make_error_code(std::errc::not_supported), "Not a file on a disk (a device)"},
#ifdef _WIN32
        {{3, std::system_category()}, "Folder does not exist"}, // ERROR_PATH_NOT_FOUND
        {{5, std::system_category()}, "Access denied"},         // ERROR_ACCESS_DENIED
        {{206, std::system_category()}, "File name too long"},  // ERROR_FILENAME_EXCED_RANGE
#else
        {{ENOENT, std::system_category()}, "Folder does not exist"},
        {{EACCES, std::system_category()}, "Access denied"},
#endif
    };
    for (const auto& [ec, want] : cases) {
        const char* why = fileErrorReason(ec);
        EXPECT_STREQ(why, want) << ec.message();
    }
    // An error with no user wording gives null, and the caller has to supply its own text.
    EXPECT_EQ(fileErrorReason(std::make_error_code(std::errc::io_error)), nullptr);
}

TEST(TakeNaming, RealFiles)
{
    TempDir tmp;
    writeAll(tmp.path("song.wav"), {0});
    // A folder under a take's name counts as taken just like a file, so the choice moves on to
    // take2. An absent destination comes back unchanged.
    std::filesystem::create_directory(tmp.path("song-take1.wav"));
    EXPECT_EQ(chooseTakePath(tmp.wide("song.wav")), tmp.wide("song-take2.wav"));
    EXPECT_EQ(chooseTakePath(tmp.wide("fresh.wav")), tmp.wide("fresh.wav"));
}

} // namespace
} // namespace kestravel::plugins::testing
