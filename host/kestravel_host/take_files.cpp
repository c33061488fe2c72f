/*
 * Lists a folder's .wav files with their size and last-write time, finds the files in a later
 * listing that are new or changed against an earlier one, and sorts them in take order, where runs
 * of digits in names compare by numeric value. It also reads a WAV's chunk headers for the channel
 * count, sample rate, whole frames in the data chunk and the bext TimeReference. Two listWavFiles
 * snapshots feed newWavFiles. readWavHeaderFacts stands alone and reads only what it needs from
 * each chunk.
 */
#include "kestravel_host/take_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "kestravel_host/host_error.h"
#include "kestravel_host/utf.h"

namespace kestravel::plugins {
namespace {

// Only ASCII '0' to '9' count, whatever the locale, so digit runs in names split the same way
// everywhere.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWavName(const std::filesystem::path& p)
{
    std::string ext = pathToUtf8(p.extension());
    // Lowercases ASCII letters only, so ".WAV" and ".Wav" both match while other bytes pass
    // through unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return ext == ".wav";
}

// Reads `bytes` bytes as little-endian, starting from the highest byte: {0x44, 0xAC, 0x00, 0x00}
// gives 0xAC44 = 44100. At most 8 bytes fit the result.
std::uint64_t le(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Byte offsets in the bext body (EBU Tech 3285): the text fields come first.
constexpr std::size_t kTimeReferenceAt = 256 + 32 + 32 + 10 + 8;
// 338 + 8 = 346: a bext body of at least this many bytes holds the whole TimeReference, and no
// read needs more of any chunk.
constexpr std::size_t kTimeReferenceEnd = kTimeReferenceAt + 8;

} // namespace

// Every filesystem call takes an error_code, so an entry that cannot be examined is skipped
// instead of ending the listing.
std::vector<FolderFile> listWavFiles(const std::filesystem::path& folder)
{
    std::vector<FolderFile> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return files;
    for (const auto& entry : it)
    {
        if (!entry.is_regular_file(ec) || !isWavName(entry.path()))
            continue;
        FolderFile f;
        f.path = entry.path();
        f.size = entry.file_size(ec);
        if (ec)
            continue;
        f.written = entry.last_write_time(ec);
        if (ec)
            continue;
        files.push_back(f);
    }
    return files;
}

std::vector<std::filesystem::path> newWavFiles(const std::vector<FolderFile>& before, const std::vector<FolderFile>& after)
{
    std::vector<std::filesystem::path> found;
    for (const FolderFile& f : after)
    {
        // Linear search by path. A file counts as new when its path is absent before, or when its
        // size or write time differs.
        const auto old = std::find_if(before.begin(), before.end(), [&](const FolderFile& b) { return b.path == f.path; });
        if (old == before.end() || old->size != f.size || old->written != f.written)
            found.push_back(f.path);
    }
    std::sort(found.begin(), found.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        const std::string x = pathToUtf8(a.stem()), y = pathToUtf8(b.stem());
        // takeNameLess treats "take01" and "take1" as equal. The full path then breaks the tie so
        // the sort order is strict and the same on every run.
        if (takeNameLess(x, y) || takeNameLess(y, x))
            return takeNameLess(x, y);
        return a < b;
    });
    return found;
}

// Walks both names together. Equal bytes advance, a differing non-digit byte decides by unsigned
// value, and aligned digit runs compare as numbers. "take2" vs "take10": "2" has one digit against
// two, so it is less.
bool takeNameLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isDigit(a[i]) && isDigit(b[j]))
        {
            // Whole numbers by value: fewer significant digits first, then digit by digit.
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            std::size_t is = i, js = j;
            // Strips leading zeros but keeps the last digit, so "007" compares as "7" and "000"
            // compares as "0".
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            const std::string_view x = a.substr(is, ie - is), y = b.substr(js, je - js);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // Reached when one name runs out first: "song" is less than "song-take1". Equal names, and a
    // longer name against its own prefix, give false.
    return i == a.size() && j < b.size();
}

WavHeaderFacts readWavHeaderFacts(const std::filesystem::path& path)
{
    const std::string name = "\"" + pathToUtf8(path) + "\"";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw HostError("Cannot open the WAV file " + name);
    in.seekg(0, std::ios::end);
    // The file size bounds every chunk read below, so a chunk that claims more than the file holds
    // is clamped or rejected.
    const auto fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    unsigned char riff[12] = {};
    if (fileSize < 12 || !in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw HostError(name + " is not a RIFF WAVE file");

    WavHeaderFacts facts;
    std::uint64_t blockAlign = 0;
    bool haveFormat = false;
    std::uint64_t pos = 12;
    // Each chunk needs an 8-byte header (id, 32-bit size). Trailing bytes too few for one end the
    // walk.
    while (pos + 8 <= fileSize)
    {
        unsigned char head[8];
        in.seekg(static_cast<std::streamoff>(pos));
        if (!in.read(reinterpret_cast<char*>(head), 8))
            break;
        const std::uint64_t size = le(head + 4, 4);
        const std::uint64_t bodyAt = pos + 8;
        // Clamps the declared size to the bytes left after the header.
        const std::uint64_t present = std::min(size, fileSize - bodyAt);
        if (std::memcmp(head, "data", 4) == 0)
        {
            // A take cut short may hold less than its header says; never count more than is there.
            if (!haveFormat)
                throw HostError(name + " has its data chunk before its format chunk");
            // A 1000-byte data chunk with blockAlign 4 gives 250 frames, and a trailing partial
            // frame is dropped. A blockAlign of 0 gives 0 frames and avoids a division by zero.
            facts.frames = blockAlign == 0 ? 0 : present / blockAlign;
            return facts;
        }
        if (std::memcmp(head, "fmt ", 4) == 0 || std::memcmp(head, "bext", 4) == 0)
        {
            // Format and bext chunks must be complete. Only the data chunk may be short.
            if (present < size)
                throw HostError(name + " has a truncated \"" + std::string(reinterpret_cast<const char*>(head), 4) +
                                "\" chunk");
            // Reads at most 346 bytes of the body. The format fields need the first 16.
            std::vector<unsigned char> body(static_cast<std::size_t>(std::min<std::uint64_t>(size, kTimeReferenceEnd)));
            if (!in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size())))
                throw HostError("Cannot read " + name);
            if (head[0] == 'f')
            {
                // The size is checked after the read. With size at least 16, the body holds
                // offsets 2 to 13.
                if (size < 16)
                    throw HostError(name + " has a format chunk shorter than 16 bytes");
                facts.channels = static_cast<std::uint32_t>(le(body.data() + 2, 2));
                facts.sampleRate = static_cast<std::uint32_t>(le(body.data() + 4, 4));
                // Bytes per frame, taken from offset 12 of the fmt body. The frame count above
                // divides by it.
                blockAlign = le(body.data() + 12, 2);
                haveFormat = true;
            }
            else if (size >= kTimeReferenceEnd)
                facts.timeReference = le(body.data() + kTimeReferenceAt, 8);
        }
        // RIFF pads odd-sized chunks with one byte: a 17-byte chunk's next header starts 18 bytes
        // after its body begins.
        pos = bodyAt + size + (size & 1u);
    }
    // The walk ran out of chunks before finding data.
    throw HostError(name + (haveFormat ? " has no data chunk" : " has no format chunk"));
}

} // namespace kestravel::plugins
