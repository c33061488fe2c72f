// Host lifecycles on the built RECORDER: arrangements proposed while active, and what the takes
// then hold.
#include <filesystem>

#include "bundle_test_support.h"
#include "kestravel_host/block_runner.h"
#include "kestravel_host/module_state.h"
#include "kestravel_host/wav.h"

namespace kestravel::plugins::testing_support {
namespace {

using namespace Steinberg;

// One take of `blocks` rolling blocks, every input channel c carrying (c + 1) / 8.
void recordTake(BlockRunner& runner, int blocks)
{
    runner.setPlaying(true);
    for (int b = 0; b < blocks; ++b)
    {
        for (int32 c = 0; c < runner.channelCount(Vst::kInput, 0); ++c)
            for (int32 i = 0; i < 256; ++i)
                runner.setSample(Vst::kInput, 0, c, i, (c + 1) / 8.0);
        ASSERT_EQ(runner.process(256), kResultOk);
    }
    runner.setPlaying(false);
    ASSERT_EQ(runner.process(256), kResultOk);
}

// A host that proposes 5.1 while the module is active (processing stopped, as between two
// passes) is refused, and the take keeps every channel it was armed for; after deactivation the
// same proposal is taken and the next take has all six.
TEST(ActiveArrangements, ARecorderNeverWritesFewerChannelsThanItsBus)
{
    const KindInfo& kind = kindByCode(6);
    TempDir dir;
    LoadedPlugin loaded = loadKind(kind);
    PluginInstance& plugin = *loaded.plugin;
    setModuleFile(plugin, dir / "take.wav");
    plugin.controller()->setParamNormalized(400, 0.0); // the shortest tail: the take ends soon after the stop
    plugin.controller()->setParamNormalized(401, 0.0);

    ProcessConfig config;
    config.processMode = Vst::kRealtime;
    config.maxBlock = 256;
    {
        BlockRunner runner(plugin, config);
        runner.start();
        ASSERT_EQ(plugin.processor()->setProcessing(false), kResultOk);
        std::vector<Vst::SpeakerArrangement> surround{Vst::SpeakerArr::k51};
        EXPECT_EQ(plugin.processor()->setBusArrangements(surround.data(), 1, surround.data(), 1), kResultFalse);
        Vst::SpeakerArrangement arr = 0;
        ASSERT_EQ(plugin.processor()->getBusArrangement(Vst::kInput, 0, arr), kResultOk);
        EXPECT_EQ(arr, Vst::SpeakerArr::kStereo);
        ASSERT_EQ(plugin.processor()->setProcessing(true), kResultOk);
        recordTake(runner, 8);
        runner.stop();
    }
    const WavAudio first = readWav(dir / "take.wav");
    EXPECT_EQ(first.channels, 2u);
    ASSERT_GT(first.frames(), 0u);
    EXPECT_FLOAT_EQ(first.at(0, 1), 2 / 8.0f);

    BlockRunner wide(plugin, config);
    ASSERT_EQ(wide.proposeArrangements({arrangementFor(6)}, {arrangementFor(6)}), kResultOk);
    wide.start();
    recordTake(wide, 8);
    wide.stop();
    const WavAudio second = readWav(dir / "take-take1.wav");
    EXPECT_EQ(second.channels, 6u);
    ASSERT_GT(second.frames(), 0u);
    EXPECT_FLOAT_EQ(second.at(0, 5), 6 / 8.0f);
}

} // namespace
} // namespace kestravel::plugins::testing_support
