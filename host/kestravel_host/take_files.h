// The takes a run left in a folder: the WAV files there before and after, and what each file's
// header says (frames, and where it sits on the timeline).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kestravel::plugins {

struct FolderFile
{
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
};

// The folder's .wav files (any case), in no particular order; empty when it cannot be read.
std::vector<FolderFile> listWavFiles(const std::filesystem::path& folder);

// The files in `after` that were not in `before`, or were changed since, in take order.
std::vector<std::filesystem::path> newWavFiles(const std::vector<FolderFile>& before,
                                               const std::vector<FolderFile>& after);

// Take order of file names: a name before its own continuations ("song" before "song-take1"
// before "song-take1-part2"), and numbers by value ("-take2" before "-take10").
bool takeNameLess(std::string_view a, std::string_view b);

struct WavHeaderFacts
{
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t frames = 0; // the whole frames the data chunk holds, at most what the file holds
    std::optional<std::uint64_t> timeReference; // the bext chunk's TimeReference; none without one
};

// Reads only the chunk headers, the format and the bext chunk; throws HostError naming the
// file and what is wrong with it.
WavHeaderFacts readWavHeaderFacts(const std::filesystem::path& path);

} // namespace kestravel::plugins
