// What a module tells its host about its parameters, as rackhost prints it: the points it writes
// into its output parameter changes during process, and its edits through the component handler.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kestravel_host/component_handler.h"
#include "kestravel_host/plugin_instance.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace kestravel::plugins {

// Names parameters by their title, as the module's parameter info gives it.
class ParameterNames
{
public:
    ParameterNames() = default;
    explicit ParameterNames(const std::vector<ParameterDescription>& parameters);
    // "\"Play / Record\" (id 3)"; an id the module never listed says so.
    std::string describe(Steinberg::Vst::ParamID id) const;

private:
    std::map<Steinberg::Vst::ParamID, std::string> titles_;
};

// One line per point the module wrote into `changes` during the block that starts at output
// frame blockStart: its id, value and frame (block start + sample offset). Nothing for none.
void printOutputChanges(Steinberg::Vst::IParameterChanges& changes, std::int64_t blockStart,
                        const ParameterNames& names, std::ostream& out);

// One line per value edit and per restart request made through the component handler. The
// gestures around edits (beginEdit, endEdit) change no value and print nothing.
void printHandlerCalls(const std::vector<HandlerCall>& calls, const ParameterNames& names, std::ostream& out);

// "kParamValuesChanged | kLatencyChanged"; unknown bits as hex.
std::string restartFlagsText(Steinberg::int32 flags);

} // namespace kestravel::plugins
