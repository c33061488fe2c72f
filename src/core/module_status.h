#pragma once
// What a file module's status line says, as data: the file room composes it, the editor lays it
// out (only the file name is ever shortened) and flatText gives the one line hosts read.

#include <cstdint>
#include <string>
#include <vector>

namespace kestravel::plugins {

enum class StatusState : uint8_t {
    HostPorts,         // the kinds without a file
    ChooseFile,        // PLAYER without a file
    Ready,             // PLAYER with a file, stopped
    Playing,           // PLAYER with a file, playing
    ChooseDestination, // RECORDER with nothing armed, recording or finalized
    Armed,             // RECORDER's take file is ready
    Recording,         // RECORDER capturing; the counts are facts
    NoTakeFile,        // RECORDER's next take file could not be made
    StartNotRecorded,  // ... and a start has already come and gone
    Finalized,         // RECORDER's last take is closed
    Failed,            // RECORDER's writer failed
};

struct StatusFact {
    std::string text;       // UTF-8, always shown whole
    bool sameGroup = false; // joins the fact before with "; " rather than " | "
    friend bool operator==(const StatusFact&, const StatusFact&) = default;
};

struct ModuleStatus {
    StatusState state = StatusState::HostPorts;
    std::string fileName; // UTF-8, may be empty; the only part the editor shortens
    std::vector<StatusFact> facts;
    friend bool operator==(const ModuleStatus&, const ModuleStatus&) = default;
};

// The flat text cut where the file name sits: before + name + after.
struct StatusParts {
    std::string before;
    std::string name;
    std::string after;
};

StatusParts statusParts(const ModuleStatus& status);
// The one-line status a host reads (IModuleReport, statusText).
std::string flatText(const ModuleStatus& status);
// The facts joined by their separators, with nothing before the first.
std::string joinFacts(const std::vector<StatusFact>& facts);

} // namespace kestravel::plugins
