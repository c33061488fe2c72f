// The built RECORDER tells its host of the switches it sets by itself: PLAYER's sync messages as
// output parameter changes at their samples, the reset at the end of processing as an edit.
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "bundle_test_support.h"
#include "kestravel_host/block_runner.h"

namespace kestravel::plugins::testing_support {
namespace {

using namespace Steinberg;

using Points = std::vector<std::pair<int32, double>>;

// Gathers every point of every queue with this id, in queue and point order; the result is empty
// if none match.
Points reported(ParameterChanges& changes, Vst::ParamID id)
{
    Points points;
    for (int32 q = 0; q < changes.getParameterCount(); ++q)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr || queue->getParameterId() != id)
            continue;
        for (int32 k = 0; k < queue->getPointCount(); ++k)
        {
            int32 offset = 0;
            Vst::ParamValue value = 0;
            if (queue->getPoint(k, offset, value) == kResultOk)
                points.emplace_back(offset, value);
        }
    }
    return points;
}

void sendSync(BlockRunner& runner, uint8 command, int32 offset)
{
    // Static, so the bytes the event points at stay valid after the function returns.
    static const uint8 start[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x01, 0xF7};
    static const uint8 stop[] = {0xF0, 0x7D, 'K', 'T', 'S', 0x02, 0xF7};
    Vst::Event e;
    // Zeroes every field of the event, including the unused parts of its union.
    std::memset(&e, 0, sizeof(e));
    e.sampleOffset = offset;
    e.type = Vst::Event::kDataEvent;
    e.data.type = Vst::DataEvent::kMidiSysEx;
    e.data.size = 7;
    // Command 1 picks the start message; any other value picks stop.
    e.data.bytes = command == 1 ? start : stop;
    ASSERT_EQ(runner.inputEvents().addEvent(e), kResultOk);
}

TEST(RecorderTellsTheHost, SyncSwitchesAndTheStopsResetReachTheHost)
{
    LoadedPlugin loaded = loadKind(kindByCode(6));
    ProcessConfig config;
    config.processMode = Vst::kRealtime;
    BlockRunner runner(*loaded.plugin, config);
    runner.start();

    sendSync(runner, 1, 100);
    sendSync(runner, 2, 300);
    ASSERT_EQ(runner.process(512), kResultOk);
    // The start at 100 sets parameter 2 to 0 at that sample.
    EXPECT_EQ(reported(runner.outputChanges(), 2), (Points{{100, 0.0}}));
    // Parameter 3 goes to 1 at the start (100) and back to 0 at the stop (300), within one
    // 512-sample block.
    EXPECT_EQ(reported(runner.outputChanges(), 3), (Points{{100, 1.0}, {300, 0.0}}));

    sendSync(runner, 1, 7);
    ASSERT_EQ(runner.process(512), kResultOk);
    // Parameter 2 is not reported for the second start.
    EXPECT_EQ(reported(runner.outputChanges(), 2), Points{});
    EXPECT_EQ(reported(runner.outputChanges(), 3), (Points{{7, 1.0}}));
    ASSERT_EQ(runner.process(512), kResultOk);
    // A block with no sync messages reports no queues at all, so the output set starts empty in
    // each block.
    EXPECT_EQ(runner.outputChanges().getParameterCount(), 0);

    // "Play / Record" is on; stopping resets it and the host hears of it once, as one edit.
    loaded.plugin->handler().clear();
    runner.stop();
    const std::vector<HandlerCall> told = {{HandlerCall::Kind::BeginEdit, 3},
                                           {HandlerCall::Kind::PerformEdit, 3, 0.0},
                                           {HandlerCall::Kind::EndEdit, 3}};
    EXPECT_EQ(loaded.plugin->handler().calls(), told);
    // The controller's own value is reset too, not only the log.
    EXPECT_EQ(loaded.plugin->controller()->getParamNormalized(3), 0.0);
}

} // namespace
} // namespace kestravel::plugins::testing_support
