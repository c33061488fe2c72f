/*
 * Turns what a module reports about its parameters into readable lines. ParameterNames maps ids to
 * titles from the parameter descriptions. printOutputChanges gathers every point the module wrote
 * during a block, orders them by sample offset and prints each at its absolute frame.
 * printHandlerCalls prints only value edits and restart requests from a recorded handler log.
 * restartFlagsText names the known restart bits and shows any remaining bits in hex.
 */
#include "kestravel_host/module_changes.h"

#include <algorithm>
#include <sstream>

namespace kestravel::plugins {

using namespace Steinberg;

namespace {

// Normalized values as a user reads them: 1, 0.25, 0.333333.
std::string valueText(Vst::ParamValue value)
{
    // Default stream formatting keeps six significant digits, so close values such as 0.3333331
    // and 0.3333334 both print as 0.333333.
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

ParameterNames::ParameterNames(const std::vector<ParameterDescription>& parameters)
{
    // When two descriptions share an id, the later title overwrites the earlier one.
    for (const ParameterDescription& p : parameters)
        titles_[p.id] = p.title;
}

std::string ParameterNames::describe(Vst::ParamID id) const
{
    // An unknown id still prints its number, so a point for an unlisted parameter is reported
    // rather than dropped.
    const auto found = titles_.find(id);
    if (found == titles_.end())
        return "a parameter it does not list (id " + std::to_string(id) + ")";
    return "\"" + found->second + "\" (id " + std::to_string(id) + ")";
}

void printOutputChanges(Vst::IParameterChanges& changes, std::int64_t blockStart, const ParameterNames& names,
                        std::ostream& out)
{
    struct Point
    {
        Vst::ParamID id;
        int32 offset;
        Vst::ParamValue value;
    };
    // Points are collected queue by queue and then stably sorted by offset, so points at the same
    // offset keep their queue order. Queue A holding offsets 10 and 0 with queue B holding 5 and 0
    // prints A@0, B@0, B@5, A@10.
    std::vector<Point> points;
    // A zero or negative count prints nothing, and a null queue is skipped.
    const int32 count = changes.getParameterCount();
    for (int32 q = 0; q < count; ++q)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr)
            continue;
        const int32 n = queue->getPointCount();
        for (int32 i = 0; i < n; ++i)
        {
            Point p{queue->getParameterId(), 0, 0.0};
            // A point whose getPoint call does not return kResultOk is left out, along with
            // whatever offset and value it wrote.
            if (queue->getPoint(i, p.offset, p.value) == kResultOk)
                points.push_back(p);
        }
    }
    // Queues come per parameter; a reader follows the block's frames.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.offset < b.offset; });
    // The frame is the block start plus the offset: a block starting at 4800 with a point at
    // offset 10 prints frame 4810.
    for (const Point& p : points)
        out << "module set " << names.describe(p.id) << " to " << valueText(p.value) << " at frame "
            << blockStart + p.offset << '\n';
}

void printHandlerCalls(const std::vector<HandlerCall>& calls, const ParameterNames& names, std::ostream& out)
{
    for (const HandlerCall& call : calls)
    {
        // BeginEdit and EndEdit entries fall through both branches and print nothing.
        if (call.kind == HandlerCall::Kind::PerformEdit)
            out << "module edited " << names.describe(call.id) << " to " << valueText(call.value)
                << " outside processing\n";
        else if (call.kind == HandlerCall::Kind::RestartComponent)
            out << "module asked the host to restart it: " << restartFlagsText(call.flags) << '\n';
    }
}

std::string restartFlagsText(int32 flags)
{
    static constexpr struct
    {
        int32 bit;
        const char* name;
    } kNames[] = {
        {Vst::kReloadComponent, "kReloadComponent"},
        {Vst::kIoChanged, "kIoChanged"},
        {Vst::kParamValuesChanged, "kParamValuesChanged"},
        {Vst::kLatencyChanged, "kLatencyChanged"},
        {Vst::kParamTitlesChanged, "kParamTitlesChanged"},
        {Vst::kMidiCCAssignmentChanged, "kMidiCCAssignmentChanged"},
        {Vst::kNoteExpressionChanged, "kNoteExpressionChanged"},
        {Vst::kIoTitlesChanged, "kIoTitlesChanged"},
        {Vst::kPrefetchableSupportChanged, "kPrefetchableSupportChanged"},
        {Vst::kRoutingInfoChanged, "kRoutingInfoChanged"},
        {Vst::kKeyswitchChanged, "kKeyswitchChanged"},
        {Vst::kParamIDMappingChanged, "kParamIDMappingChanged"},
    };
    std::string text;
    // rest begins as all the flag bits; each named bit is cleared from it as it is printed, so
    // only unnamed bits are left for the hex part.
    auto rest = static_cast<std::uint32_t>(flags);
    for (const auto& n : kNames)
        if ((rest & static_cast<std::uint32_t>(n.bit)) != 0)
        {
            text += (text.empty() ? "" : " | ") + std::string(n.name);
            rest &= ~static_cast<std::uint32_t>(n.bit);
        }
    // Zero flags name no bit and leave rest at 0, so the text is "0x0". Unnamed bits alongside
    // named ones are appended after " | ".
    if (rest != 0 || text.empty())
    {
        std::ostringstream hex;
        hex << "0x" << std::hex << rest;
        text += (text.empty() ? "" : " | ") + hex.str();
    }
    return text;
}

} // namespace kestravel::plugins
