/*
 * Turns a ModuleStatus into its status text. statusParts gives each state its fixed words before
 * or after the file name and then appends the facts. flatText joins those three parts into one
 * line, and joinFacts links facts by their separators. Splitting around the name lets an editor
 * shorten only the name while the rest stays whole.
 */
#include "core/module_status.h"

namespace kestravel::plugins {

namespace {

// A fact marked sameGroup joins the one before it with "; ", and any other fact uses " | ".
const char* separator(const StatusFact& fact) noexcept { return fact.sameGroup ? "; " : " | "; }

} // namespace

StatusParts statusParts(const ModuleStatus& status)
{
    StatusParts parts;
    parts.name = status.fileName;
    switch (status.state) {
    case StatusState::HostPorts:
        parts.before = "Host audio ports | Digital processing | No extra hardware engine";
        break;
    case StatusState::ChooseFile: parts.before = "Choose a WAV file. Disk is never read in the audio callback."; break;
    case StatusState::Ready: parts.after = " | Ready"; break;
    case StatusState::Playing: parts.after = " | Playing"; break;
    case StatusState::ChooseDestination: parts.before = "Choose a NEW WAV destination before playback"; break;
    case StatusState::Armed: parts.before = "Armed and ready"; break;
    case StatusState::Recording: break; // the counts are the facts
    case StatusState::NoTakeFile: parts.before = "No take file could be made; check the destination folder"; break;
    case StatusState::StartNotRecorded:
        parts.before = "Start not recorded: no take file could be made; check the destination folder";
        break;
    case StatusState::Finalized: parts.before = "Finalized "; break;
    case StatusState::Failed: parts.before = "Recording failed; inspect output disk"; break;
    }
    // Facts follow whatever came before them; the first fact of a bare state starts the line.
    const bool anything = !parts.before.empty() || !parts.name.empty() || !parts.after.empty();
    if (!status.facts.empty()) {
        if (anything)
            parts.after += separator(status.facts.front());
        parts.after += joinFacts(status.facts);
    }
    return parts;
}

std::string flatText(const ModuleStatus& status)
{
    StatusParts parts = statusParts(status);
    // No separator is added here; statusParts already put any needed ones into before and after.
    return parts.before + parts.name + parts.after;
}

std::string joinFacts(const std::vector<StatusFact>& facts)
{
    std::string text;
    for (size_t i = 0; i < facts.size(); ++i) {
        if (i > 0)
            text += separator(facts[i]);
        text += facts[i].text;
    }
    return text;
}

} // namespace kestravel::plugins
