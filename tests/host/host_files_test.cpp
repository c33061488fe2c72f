// The host's WAV files, state framing and command-line table.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "arguments.h"
#include "kestravel_host/host_error.h"
#include "kestravel_host/module_state.h"
#include "kestravel_host/take_files.h"
#include "kestravel_host/wav.h"

namespace kestravel::plugins {
namespace {

// The name carries the run's random seed, so runs with different seeds get different paths in the
// system temp directory; nothing is created here.
std::filesystem::path tempFile(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("kestravel-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name);
}

// The stream is a temporary, so it is flushed and closed at the end of this statement and the file
// holds every byte before the caller reads it back.
void writeBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A RIFF file from chunks given as raw bytes.
std::vector<unsigned char> riff(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& chunks)
{
    // Built in one vector: g++ 12 -O3 (mingw) flags a header-then-insert copy as out of bounds.
    std::vector<unsigned char> body{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // Each chunk is its 4-byte id, its size as 32-bit little-endian, then its data. The RIFF size
    // field at bytes 4 to 7 stays zero in every file built here.
    for (const auto& [id, data] : chunks)
    {
        body.insert(body.end(), id.begin(), id.end());
        const auto n = static_cast<std::uint32_t>(data.size());
        // Little-endian: byte i is n shifted right by 8·i, so a size of 3 is written as 03 00 00
        // 00.
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<unsigned char>(n >> (8 * i)));
        body.insert(body.end(), data.begin(), data.end());
        // The pad byte is not counted in the size. For example, a 3-byte LIST body gets one pad
        // byte, so the next chunk starts at an even offset.
        if (n % 2 == 1)
            body.push_back(0);
    }
    return body;
}

// Builds the 16-byte fmt body: format tag, channels, rate, byte rate, block align and bits, each
// little-endian. For example, fmt(1, 1, 44100, 16) gives align 2 and 88200 bytes per second.
std::vector<unsigned char> fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    // The operands are promoted to int before the multiply, so 16-bit inputs cannot overflow
    // before the cast; the division truncates.
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    const std::uint32_t bytesPerSecond = rate * align;
    std::vector<unsigned char> f;
    // Appends the low n bytes of v, lowest first.
    auto put = [&f](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(tag, 2);
    put(channels, 2);
    put(rate, 4);
    put(bytesPerSecond, 4);
    put(align, 2);
    put(bits, 2);
    return f;
}

TEST(Wav, FloatFilesRoundTripAndSixteenBitDecodesToFullScale)
{
    WavAudio a;
    a.channels = 3;
    a.sampleRate = 96000;
    // The list holds -0.0, a tiny value and 1.5, which is past full scale. The memcmp below checks
    // them bit for bit, because EXPECT_EQ would treat -0.0 and 0.0 as equal.
    a.samples = {0.0f, -1.0f, 1.5f, 0.25f, -0.0f, 1e-30f};
    const auto path = tempFile("float.wav");
    writeWavFloat(path, a);
    // 44 bytes is the 12-byte RIFF header, the 24-byte fmt chunk and the 8-byte data header, so
    // the float writer adds no fmt extension; then come 6 samples of 4 bytes each.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 6 * 4);
    const WavAudio b = readWav(path);
    EXPECT_EQ(b.channels, 3u);
    EXPECT_EQ(b.sampleRate, 96000u);
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * 4), 0);

    // An odd-sized chunk before the data is skipped with its pad byte.
    writeBytes(path, riff({{"LIST", {1, 2, 3}}, {"fmt ", fmt(1, 1, 44100, 16)}, {"data", {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40}}}));
    const WavAudio c = readWav(path);
    // The little-endian 16-bit words are 0x8000, 0x7FFF and 0x4000, that is -32768, 32767 and
    // 16384. Divided by 32768 they give -1, 32767/32768 and 0.5.
    EXPECT_EQ(c.samples, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.5f}));
    std::filesystem::remove(path);
}

TEST(Wav, RefusesWhatItCannotReadWithTheReason)
{
    const auto path = tempFile("bad.wav");
    // Each byte image must be refused with a HostError whose message contains the paired reason.
    const std::vector<std::pair<std::vector<unsigned char>, std::string>> cases{
        {{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "is not a RIFF WAVE file"},
        {riff({{"data", {0, 0}}}), "has no format chunk"},
        {riff({{"fmt ", fmt(1, 2, 48000, 24)}, {"data", {}}}), "use 16-bit PCM or 32-bit float"},
        {riff({{"fmt ", fmt(1, 0, 48000, 16)}}), "declares no channels"},
        {[] {
             auto f = riff({{"fmt ", fmt(3, 1, 48000, 32)}, {"data", {0, 0, 0, 0}}});
             // The file ends with the 4-byte data size and 4 data bytes, so size() - 8 is the low
             // byte of that size. The chunk then claims 200 bytes while only 4 follow.
             f[f.size() - 8] = 200; // the data chunk claims more than the file holds
             return f;
         }(),
         "truncated"},
    };
    for (const auto& [bytes, reason] : cases)
    {
        writeBytes(path, bytes);
        try
        {
            readWav(path);
            // ADD_FAILURE lets the loop go on, so each case is reported on its own.
            ADD_FAILURE() << "accepted; expected: " << reason;
        }
        catch (const HostError& e)
        {
            // A substring match, so the message may hold more than the reason, such as the path.
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(path);
    // A file that no longer exists is also reported as HostError.
    EXPECT_THROW(readWav(path), HostError);
}

// A bext body (EBU Tech 3285) of `size` bytes with TimeReference set where it fits.
std::vector<unsigned char> bext(std::uint64_t timeReference, std::size_t size = 602)
{
    std::vector<unsigned char> b(size, 0);
    // TimeReference is stored as 8 little-endian bytes from offset 338. Only the bytes that fit
    // are written, so a 300-byte body holds none of them.
    for (std::size_t i = 0; i < 8 && 338 + i < size; ++i)
        b[338 + i] = static_cast<unsigned char>(timeReference >> (8 * i));
    return b;
}

// What rackhost lists for a take: whole frames the file holds (never what a header claims
// beyond its end), and the 64-bit TimeReference, or none when there is no full bext chunk.
TEST(TakeFiles, HeaderFactsComeFromTheFormatDataAndBextChunks)
{
    const auto path = tempFile("take.wav");
    // 6 frames × 2 channels × 4 bytes = 48 zero bytes.
    const std::vector<unsigned char> sixFrames(6 * 2 * 4, 0); // stereo float
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        std::uint64_t frames;
        std::optional<std::uint64_t> timeReference;
    };
    // This is 3·2^32 + 96000, so the high word is nonzero and a 32-bit read would lose it.
    const std::uint64_t beyond32Bits = (std::uint64_t{3} << 32) + 96000;
    const std::vector<Case> cases{
        {"bext before data", riff({{"fmt ", fmt(3, 2, 48000, 32)}, {"bext", bext(beyond32Bits)}, {"data", sixFrames}}),
         6, beyond32Bits},
        {"no bext", riff({{"fmt ", fmt(3, 2, 48000, 32)}, {"data", sixFrames}}), 6, std::nullopt},
        {"bext too short for TimeReference",
         riff({{"fmt ", fmt(3, 2, 48000, 32)}, {"bext", bext(5, 300)}, {"data", sixFrames}}), 6, std::nullopt},
        {"data claims more than the file holds",
         [&] {
             auto f = riff({{"fmt ", fmt(3, 2, 48000, 32)}, {"bext", bext(0)}, {"data", sixFrames}});
             // size() - 48 - 4 is where the data size field starts, and +1 is its second byte. The
             // size 48 (0x30) becomes 0x1030, which is 4144.
             f[f.size() - sixFrames.size() - 4 + 1] = 0x10; // the size grows by 4096
             // This leaves 47 data bytes, which is 5 whole 8-byte frames. The expected count of 5
             // shows the frame count comes from the bytes present, not from the header.
             f.pop_back();                                  // and the last frame is cut
             return f;
         }(),
         5, std::uint64_t{0}},
    };
    for (const Case& c : cases)
    {
        writeBytes(path, c.bytes);
        const WavHeaderFacts facts = readWavHeaderFacts(path);
        EXPECT_EQ(facts.channels, 2u) << c.name;
        EXPECT_EQ(facts.sampleRate, 48000u) << c.name;
        EXPECT_EQ(facts.frames, c.frames) << c.name;
        EXPECT_EQ(facts.timeReference, c.timeReference) << c.name;
    }
    // No fmt chunk: refused.
    writeBytes(path, riff({{"data", sixFrames}}));
    EXPECT_THROW(readWavHeaderFacts(path), HostError);
    // Too short to hold even the RIFF header: refused.
    writeBytes(path, {'R', 'I', 'F', 'F'});
    EXPECT_THROW(readWavHeaderFacts(path), HostError);
    std::filesystem::remove(path);
}

TEST(TakeFiles, TakeOrderPutsANameBeforeItsContinuationsAndNumbersByValue)
{
    const std::vector<std::string> ordered{"song",       "song-part2",       "song-part10", "song-take1",
                                           "song-take1-part2", "song-take2", "song-take10", "tune"};
    // Every pair is compared, including each name with itself (false), so the order must be
    // strict. A base name comes before its -part and -take names, 2 comes before 10, and a
    // -take1-part2 comes before -take2.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(takeNameLess(ordered[i], ordered[j]), i < j) << ordered[i] << " / " << ordered[j];
}

// Only the WAV files a run created or changed count as its takes, in take order.
TEST(TakeFiles, NewFilesAreThoseCreatedOrChangedSinceTheListing)
{
    const auto dir = tempFile("takes");
    std::filesystem::create_directories(dir);
    writeBytes(dir / "old.wav", {1});
    writeBytes(dir / "grown.wav", {1});
    // Taken before the changes below, this listing is the baseline.
    const auto before = listWavFiles(dir);
    EXPECT_EQ(before.size(), 2u);
    // Rewritten with a different size, so grown.wav counts as changed.
    writeBytes(dir / "grown.wav", {1, 2, 3});
    writeBytes(dir / "song-take10.wav", {1});
    // The upper-case extension is still listed; notes.txt is not.
    writeBytes(dir / "song-take2.WAV", {1});
    writeBytes(dir / "song.wav", {1});
    writeBytes(dir / "notes.txt", {1});
    std::vector<std::string> names;
    for (const auto& p : newWavFiles(before, listWavFiles(dir)))
        names.push_back(p.filename().string());
    // old.wav is unchanged and left out. The rest follow take order, so song-take2 comes before
    // song-take10.
    EXPECT_EQ(names, (std::vector<std::string>{"grown.wav", "song.wav", "song-take2.WAV", "song-take10.wav"}));
    // A missing directory lists as empty rather than throwing.
    EXPECT_TRUE(listWavFiles(dir / "missing").empty());
    std::filesystem::remove_all(dir);
}

TEST(ModuleState, FramingAndPathEditKeepTheRestOfTheDocument)
{
    const std::string text = R"({"kind":2,"parameters":[0.5,0,1.0],"path":"","schema":1})";
    const auto framed = frameStateText(text);
    ASSERT_EQ(framed.size(), text.size() + 4);
    // The length of this text fits in the first byte, so the zero that follows shows the prefix is
    // little-endian.
    EXPECT_EQ(framed[0], text.size());
    EXPECT_EQ(framed[1], 0);
    EXPECT_EQ(unframeStateText(framed), text);
    auto longer = framed;
    longer.push_back(' ');
    // The stated length must match the byte count exactly, so an extra byte is refused.
    EXPECT_FALSE(unframeStateText(longer)) << "bytes beyond the stated length";
    // Three bytes cannot even hold the 4-byte length.
    EXPECT_FALSE(unframeStateText({1, 0, 0}));

    const std::string edited = withStatePath(text, "C:/Audio/t\xC3\xA4ke.wav");
    // The path is put in as raw UTF-8 bytes. Key order and number spellings such as 1.0 and 0 are
    // kept.
    EXPECT_EQ(edited, R"({"kind":2,"parameters":[0.5,0,1.0],"path":"C:/Audio/t)" "\xC3\xA4" R"(ke.wav","schema":1})");
    EXPECT_EQ(statePath(edited), "C:/Audio/t\xC3\xA4ke.wav");
    // A top-level array has no path to set.
    EXPECT_THROW(withStatePath("[1,2]", "x"), HostError);

    // The indented form reads back as the same document, numbers written as before.
    const std::string pretty = prettyStateText(edited);
    // The indented form keeps 1.0 as written and puts the array items on one line at four spaces.
    EXPECT_NE(pretty.find("\n    0.5, 0, 1.0\n  ],\n"), std::string::npos) << pretty;
    // Editing the indented text gives the compact form again, identical to edited.
    EXPECT_EQ(withStatePath(pretty, "C:/Audio/t\xC3\xA4ke.wav"), edited);
    // 0xFF cannot appear in UTF-8, so the path is refused.
    EXPECT_THROW(withStatePath(text, "bad\xFF"), HostError);
}

constexpr std::string_view kPositionals[] = {"BUNDLE"};
// The trailing true on out is what makes the case without --out fail below.
constexpr OptionSpec kOptions[] = {
    {"play", OptionKind::Flag, "", ""},
    {"block", OptionKind::Value, "N", ""},
    {"param", OptionKind::List, "ID=VALUE", ""},
    {"out", OptionKind::Value, "OUT", "", true},
};
// parse is given the whole table, so it needs a run function; this one only returns 0.
int noRun(const Arguments&, std::ostream&) { return 0; }
const CommandSpec kCommand{"demo", kPositionals, kOptions, noRun, ""};

Arguments parse(std::vector<std::string> args) { return parseArguments(kCommand, args); }

TEST(Arguments, TheTableDecidesWhatIsAccepted)
{
    // The positional comes first, options may use --name=value or a separate value, and a repeated
    // list option keeps its values in order.
    const Arguments a = parse({"b.vst3", "--out=x.wav", "--play", "--param", "1=0.5", "--param", "2=1", "--block", "64"});
    EXPECT_EQ(a.positional(0), "b.vst3");
    EXPECT_TRUE(a.has("play"));
    EXPECT_EQ(a.value("out"), "x.wav");
    EXPECT_EQ(a.values("param"), (std::vector<std::string>{"1=0.5", "2=1"}));
    EXPECT_EQ(a.integer("block", 512, 1, 65536), 64);
    // With --block absent, the default 512 is returned.
    EXPECT_EQ(parse({"b", "--out", "o"}).integer("block", 512, 1, 65536), 512);

    const std::vector<std::vector<std::string>> wrong{
        {"--out", "o"},                      // no bundle
        {"b", "c", "--out", "o"},            // one positional too many
        {"b"},                               // --out is required
        {"b", "--out"},                      // value missing
        {"b", "--out", "o", "--out", "p"},   // a value option twice
        {"b", "--out", "o", "--play=yes"},   // a flag with a value
        {"b", "--out", "o", "--loud"},       // unknown option
    };
    for (const auto& args : wrong)
        EXPECT_THROW(parse(args), UsageError) << args.size();
    // These values are refused by integer(), not by parse. 0 and 65537 fall outside [1, 65536],
    // and "12x", the empty string and "1e3" are not plain digits.
    const std::vector<std::string> badBlocks{"0", "65537", "12x", "", "1e3"};
    for (const auto& block : badBlocks)
        EXPECT_THROW(parse({"b", "--out", "o", "--block", block}).integer("block", 512, 1, 65536), UsageError) << block;
}

} // namespace
} // namespace kestravel::plugins
