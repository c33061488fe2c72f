// The channel loops that keep the meters' keys: they must write exactly what the plain loops
// write, and their keys must stand for the largest magnitudes read and written.
#include "engine/channel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kestravel::plugins::test {
namespace {

template <typename S>
auto bitsOf(S x)
{
    return std::bit_cast<std::conditional_t<sizeof(S) == 4, uint32_t, uint64_t>>(x);
}

// Every table this processor runs, by name.
std::vector<std::pair<const char*, const ChannelKernels*>> availableTables()
{
    std::vector<std::pair<const char*, const ChannelKernels*>> tables;
    for (const InstructionSet set : kInstructionSets)
        if (const ChannelKernels* table = channelKernelsFor(set))
            tables.emplace_back(instructionSetName(set), table);
    return tables;
}

// As the meters publish them: the read mark alone is no level.
float largestKeyPeak(const KeyLanes& lanes, bool doubleKeys)
{
    const int32_t key = *std::max_element(lanes.key.begin(), lanes.key.end());
    if (key <= kReadKey)
        return 0.0f;
    return doubleKeys ? peakOfKey<double>(key) : peakOfKey<float>(key);
}

// The peak the meters should show for these samples: +infinity when one is not finite.
template <typename T>
double referencePeak(const std::vector<T>& x)
{
    double most = 0.0;
    for (const T v : x) {
        if (!std::isfinite(v))
            return std::numeric_limits<double>::infinity();
        most = std::max(most, std::fabs(static_cast<double>(v)));
    }
    return most;
}

// A float key is exact; a double's keeps 20 fraction bits and never rounds up. Beyond the float
// range a peak reads as +infinity, which clips.
void expectPeak(float got, double want, bool doubleKeys)
{
    if (want > std::numeric_limits<float>::max()) {
        EXPECT_TRUE(std::isinf(got));
        return;
    }
    if (!doubleKeys) {
        EXPECT_EQ(got, static_cast<float>(want));
        return;
    }
    EXPECT_LE(got, want * (1.0 + 1e-7));
    EXPECT_GE(got, want * (1.0 - std::ldexp(1.0, -19)));
}

struct Gain {
    const char* name;
    bool unity;
    bool curve;
};

template <typename S, typename In>
void checkScale(const ChannelKernels& table, const std::vector<In>& input, const Gain& gain, bool inPlace)
{
    const auto n = static_cast<int32_t>(input.size());
    std::vector<double> curve(input.size());
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = 0.5 + 0.01 * static_cast<double>(i);
    const GainView view = gain.unity ? GainView{} : gain.curve ? GainView{curve.data(), 0.0} : GainView{nullptr, 0.5};

    // The baseline table's plain loop is the reference for every table's builds, its own plain
    // one included.
    std::vector<S> plain(input.size());
    std::vector<In> plainIn = input;
    const In* source = plainIn.data();
    S* target = plain.data();
    if constexpr (std::is_same_v<S, In>)
        if (inPlace)
            target = plainIn.data();
    const bool plainNonZero = baselineChannelKernels().scale<S, In>(target, source, n, view);
    if constexpr (std::is_same_v<S, In>)
        if (inPlace)
            plain = plainIn;

    for (const int build : {0, 1, 2, 3}) {
        SCOPED_TRACE("build " + std::to_string(build));
        std::vector<S> kept(input.size());
        std::vector<In> keptIn = input;
        S* out = kept.data();
        if constexpr (std::is_same_v<S, In>)
            if (inPlace)
                out = keptIn.data();
        KeyLanes inKeys, outKeys;
        const bool nonZero = table.scale<S, In>(out, keptIn.data(), n, view, (build & 1) ? &inKeys : nullptr,
                                                (build & 2) ? &outKeys : nullptr);
        if constexpr (std::is_same_v<S, In>)
            if (inPlace)
                kept = keptIn;
        EXPECT_EQ(nonZero, plainNonZero);
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(bitsOf(kept[i]), bitsOf(plain[i])) << "sample " << i;
        if (build & 1) {
            expectPeak(largestKeyPeak(inKeys, sizeof(In) == 8), referencePeak(input), sizeof(In) == 8);
            EXPECT_GE(*std::max_element(inKeys.key.begin(), inKeys.key.end()), kReadKey); // read, even silence
        }
        if (build & 2)
            expectPeak(largestKeyPeak(outKeys, sizeof(S) == 8), referencePeak(plain), sizeof(S) == 8);
    }
}

template <typename In>
std::vector<In> samples(const std::string& kind, size_t n)
{
    std::vector<In> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<In>(std::sin(static_cast<double>(i) * 0.7) * 0.8);
    if (n == 0)
        return x;
    const size_t at = n / 2;
    if (kind == "silence")
        std::fill(x.begin(), x.end(), In(0));
    else if (kind == "NaN")
        x[at] = std::numeric_limits<In>::quiet_NaN();
    else if (kind == "NaN last") // in the scalar tail after whole vectors, where there is one
        x[n - 1] = std::numeric_limits<In>::quiet_NaN();
    else if (kind == "minus infinity")
        x[at] = -std::numeric_limits<In>::infinity();
    else if (kind == "loud") // finite, but beyond the float range once a double is narrowed
        x[at] = sizeof(In) == 8 ? In(-1.0e300) : In(-3.0e38);
    else if (kind == "just below full scale")
        std::fill(x.begin(), x.end(), static_cast<In>(std::nextafter(In(1), In(0))));
    return x;
}

TEST(ChannelKernels, KeepingLoopsWriteThePlainBitsAndKeepTheirPeaks)
{
    const Gain gains[] = {{"unity", true, false}, {"constant", false, false}, {"curve", false, true}};
    for (const auto& [tableName, table] : availableTables())
        for (const char* kind : {"signal", "silence", "NaN", "NaN last", "minus infinity", "loud", "just below full scale"})
            for (const size_t n : {size_t{1}, size_t{7}, size_t{8}, size_t{16}, size_t{37}, size_t{64}, size_t{101}})
                for (const Gain& gain : gains)
                    for (const bool inPlace : {false, true}) {
                        SCOPED_TRACE(std::string(tableName) + ", " + kind + ", n " + std::to_string(n) + ", " +
                                     gain.name + (inPlace ? ", in place" : ""));
                        checkScale<float, float>(*table, samples<float>(kind, n), gain, inPlace);
                        checkScale<double, double>(*table, samples<double>(kind, n), gain, inPlace);
                        if (!gain.unity && !inPlace) {
                            checkScale<float, double>(*table, samples<double>(kind, n), gain, false);
                            checkScale<double, float>(*table, samples<float>(kind, n), gain, false);
                        }
                    }
}

// A value just below full scale never reads as a clip, in either width.
TEST(ChannelKernels, JustBelowFullScaleIsNoClip)
{
    EXPECT_LT(peakOfKey<float>(std::bit_cast<int32_t>(std::nextafter(1.0f, 0.0f))), 1.0f);
    const double below = std::nextafter(1.0, 0.0);
    EXPECT_LT(peakOfKey<double>(static_cast<int32_t>(std::bit_cast<uint64_t>(below) >> 32)), 1.0f);
    EXPECT_EQ(peakOfKey<double>(static_cast<int32_t>(std::bit_cast<uint64_t>(1.0) >> 32)), 1.0f);
}

// Five inputs into one sum, as a host may hand them over: stereo, mono (its one channel feeds
// both), one with channel 1 flagged silent, one missing channel 0, and stereo again. The rows
// start past `at`, where the stretch begins.
template <typename S>
struct SumRig {
    static constexpr size_t kInputs = 5;
    static constexpr int32_t kAt = 3;
    std::vector<std::vector<S>> store;
    std::vector<std::vector<const S*>> rows{kInputs};
    std::vector<std::array<KeyLanes, 2>> lanes{kInputs};
    std::vector<SumInput<S>> inputs;

    SumRig(const char* kind, size_t n)
    {
        for (size_t j = 0; j < kInputs; ++j) {
            const size_t channels = j == 1 ? 1 : 2;
            for (size_t c = 0; c < channels; ++c) {
                std::vector<S> row(static_cast<size_t>(kAt), S(9)); // before the stretch: never read
                const std::vector<S> x = j == 0 && c == 0 ? samples<S>(kind, n) : ramp(n, j, c);
                row.insert(row.end(), x.begin(), x.end());
                store.push_back(std::move(row));
            }
        }
        size_t next = 0;
        for (size_t j = 0; j < kInputs; ++j) {
            const size_t channels = j == 1 ? 1 : 2;
            for (size_t c = 0; c < channels; ++c)
                rows[j].push_back(store[next++].data());
            if (j == 3)
                rows[j][0] = nullptr;
            inputs.push_back({rows[j].data(), static_cast<int32_t>(channels) - 1, j == 2 ? uint64_t{2} : 0,
                              lanes[j].data()});
        }
    }

    static std::vector<S> ramp(size_t n, size_t j, size_t c)
    {
        std::vector<S> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = static_cast<S>(1.0e-3 * static_cast<double>(i) - 0.1 * static_cast<double>(j + 1) -
                                  0.03 * static_cast<double>(c));
        return x;
    }

    // The row input j gives channel ch, or null where it adds nothing.
    const S* row(size_t j, int32_t ch) const
    {
        const auto c = static_cast<size_t>(std::min(ch, inputs[j].last));
        if (((inputs[j].silent >> c) & 1u) != 0)
            return nullptr;
        return rows[j][c];
    }
};

TEST(ChannelKernels, SumsEveryInputInOrderAndKeepsEachRowsPeak)
{
    for (const auto& [tableName, table] : availableTables())
        for (const char* kind : {"signal", "silence", "NaN", "NaN last"})
            for (const size_t n : {size_t{5}, size_t{24}, size_t{29}, size_t{64}, size_t{77}, size_t{256}})
                for (const int32_t count : {1, 2, 5})
                    for (const int32_t ch : {0, 1}) {
                        SCOPED_TRACE(std::string(tableName) + ", " + kind + ", n " + std::to_string(n) + ", " +
                                     std::to_string(count) + " inputs, channel " + std::to_string(ch));
                        const auto check = [&]<typename S>(S) {
                            constexpr bool doubleKeys = sizeof(S) == 8;
                            SumRig<S> rig(kind, n);
                            // One input at a time, in double, in their order.
                            std::vector<double> want(n, 0.25);
                            for (size_t j = 0; j < static_cast<size_t>(count); ++j)
                                if (const S* r = rig.row(j, ch))
                                    for (size_t i = 0; i < n; ++i)
                                        want[i] += static_cast<double>(r[SumRig<S>::kAt + i]);
                            for (const bool keep : {false, true}) {
                                std::vector<double> got(n, 0.25);
                                table->accumulateAll<S>(got.data(), rig.inputs.data(), count, ch, SumRig<S>::kAt,
                                                        static_cast<int32_t>(n), keep);
                                for (size_t i = 0; i < n; ++i)
                                    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "keep " << keep << ", sample " << i;
                            }
                            for (size_t j = 0; j < SumRig<S>::kInputs; ++j)
                                for (size_t c = 0; c < 2; ++c) {
                                    const KeyLanes& lanes = rig.lanes[j][c];
                                    const int32_t key = *std::max_element(lanes.key.begin(), lanes.key.end());
                                    const S* r = rig.row(j, ch);
                                    const bool read = j < static_cast<size_t>(count) && r != nullptr &&
                                                      c == static_cast<size_t>(std::min(ch, rig.inputs[j].last));
                                    if (!read) {
                                        EXPECT_EQ(key, 0) << "input " << j << ", channel " << c;
                                        continue;
                                    }
                                    EXPECT_GE(key, kReadKey) << "input " << j; // read, even silence
                                    const std::vector<S> stretch(r + SumRig<S>::kAt, r + SumRig<S>::kAt + n);
                                    expectPeak(largestKeyPeak(lanes, doubleKeys), referencePeak(stretch), doubleKeys);
                                }
                        };
                        check(0.0f);
                        check(0.0);
                    }
}

} // namespace
} // namespace kestravel::plugins::test
