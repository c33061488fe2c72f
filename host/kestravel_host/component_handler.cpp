/*
 * Each IComponentHandler callback appends one HandlerCall to a mutex-guarded log and returns
 * kResultOk. Begin and end edits keep only the id, performEdit also keeps the value, and
 * restartComponent keeps only the flags. calls() copies the log, takeCalls() empties it and
 * clear() drops it.
 */
#include "kestravel_host/component_handler.h"

namespace kestravel::plugins {

using namespace Steinberg;
using Kind = HandlerCall::Kind;

// Every callback goes through this one lock, so calls from different threads land in the log one
// at a time, in the order they take the lock.
void RecordingComponentHandler::record(const HandlerCall& call)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit(Vst::ParamID id)
{
    record({Kind::BeginEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    record({Kind::PerformEdit, id, value, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(Vst::ParamID id)
{
    record({Kind::EndEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags)
{
    record({Kind::RestartComponent, 0, 0.0, flags});
    return kResultOk;
}

std::vector<HandlerCall> RecordingComponentHandler::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Swapping under a single lock differs from calls() followed by clear(). A call recorded between
// those two separate locks would be cleared without ever being returned.
std::vector<HandlerCall> RecordingComponentHandler::takeCalls()
{
    std::lock_guard lock(mutex_);
    std::vector<HandlerCall> taken;
    taken.swap(calls_);
    return taken;
}

void RecordingComponentHandler::clear()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

} // namespace kestravel::plugins
