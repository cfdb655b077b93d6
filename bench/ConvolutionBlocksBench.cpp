#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include "effects/ConvolReverb.h"
#include "effects/ImpulseResponseCache.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <time.h>

// Worst and mean block times of the convolution reverb over ten seconds of audio, beside a
// plain two-stage uniform convolver on the same transform. A mean hides the blocks in which
// large partitions complete; the worst block is what drops out.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 10.0;

// Wall time counts the blocks in which the thread was preempted, which on a loaded machine
// hides the convolver's own spikes; the thread's CPU time does not. Both are reported.
struct BlockTimes
{
    double worst = 0.0, total = 0.0, worstCpu = 0.0, totalCpu = 0.0;
    int blocks = 0, worstCpuBlock = 0, faultedBlocks = 0;
    double worstCpuWithoutFaults = 0.0;
    std::vector<double> cpu;

    void add (double microseconds, double cpuMicroseconds, long faults)
    {
        if (faults > 0)
            ++faultedBlocks;
        else
            worstCpuWithoutFaults = std::max (worstCpuWithoutFaults, cpuMicroseconds);
        worst = std::max (worst, microseconds);
        total += microseconds;
        if (cpuMicroseconds > worstCpu)
            worstCpuBlock = blocks;
        worstCpu = std::max (worstCpu, cpuMicroseconds);
        cpu.push_back (cpuMicroseconds);
        totalCpu += cpuMicroseconds;
        ++blocks;
    }

    // This machine is a virtual one: a fixed loop of the same mean, timed the same way, shows
    // single blocks at 5 to 40 times its mean (the host taking the processor away counts as
    // the thread's time), so the plain worst block measures the host as much as the code.
    // The convolver's schedule repeats every `period` blocks, so blocks a whole number of
    // periods apart do the same work: the cheapest of them is that block's cost without the
    // host's interruptions, and the dearest such cost over the period is the code's worst block.
    void reportScheduleWorst (benchmark::State& state, int blockSize, int period) const
    {
        const auto budget = 1.0e6 * blockSize / sampleRate;
        double dearest = 0.0;
        for (int phase = 0; phase < period; ++phase)
        {
            auto cheapest = std::numeric_limits<double>::max();
            // The first second holds the responses' fade-in; whole periods after it count.
            for (auto b = (size_t) (period * ((int) (sampleRate / blockSize) / period + 1) + phase); b < cpu.size(); b += (size_t) period)
                cheapest = std::min (cheapest, cpu[b]);
            if (cheapest < std::numeric_limits<double>::max())
                dearest = std::max (dearest, cheapest);
        }
        state.counters["schedule_worst_us"] = dearest;
        state.counters["schedule_worst_pct"] = 100.0 * dearest / budget;
    }

    void report (benchmark::State& state, int blockSize) const
    {
        const auto budget = 1.0e6 * blockSize / sampleRate;
        const auto n = (double) std::max (1, blocks);
        state.counters["worst_us"] = worst;
        state.counters["mean_us"] = total / n;
        state.counters["worst_cpu_us"] = worstCpu;
        state.counters["mean_cpu_us"] = totalCpu / n;
        state.counters["worst_cpu_pct"] = 100.0 * worstCpu / budget;
        state.counters["worst_wall_pct"] = 100.0 * worst / budget;
        state.counters["worst_cpu_block"] = worstCpuBlock;
        // Page faults (memory reclaimed by a busy machine) are charged to the block that hits
        // them; the worst block without any is the code's own.
        state.counters["faulted_blocks"] = faultedBlocks;
        state.counters["worst_cpu_nofault_us"] = worstCpuWithoutFaults;
        state.counters["worst_cpu_nofault_pct"] = 100.0 * worstCpuWithoutFaults / budget;
        // The 99.9th percentile: a single preempted or faulted block does not move it.
        auto sorted = cpu;
        std::sort (sorted.begin(), sorted.end());
        if (! sorted.empty())
            state.counters["p999_cpu_us"] = sorted[(size_t) ((double) (sorted.size() - 1) * 0.999)];
    }
};

long threadPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

template <typename Run>
BlockTimes timeBlocks (int blockSize, Run&& run)
{
    BlockTimes times;
    std::mt19937 rng (3);
    juce::AudioBuffer<float> block (2, blockSize);
    const auto numBlocks = (int) (seconds * sampleRate / blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        fillNoise (block, rng);
        const auto faultsStart = threadPageFaults();
        const auto cpuStart = threadCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        run (block);
        const auto end = std::chrono::steady_clock::now();
        const auto cpuEnd = threadCpuMicroseconds();
        const auto faults = threadPageFaults() - faultsStart;
        times.add (std::chrono::duration<double, std::micro> (end - start).count(), cpuEnd - cpuStart, faults);
    }
    benchmark::DoNotOptimize (block.getReadPointer (0));
    return times;
}

// Times the blocks once per iteration and reports the last run, which it returns for any
// further counters.
template <typename Run>
BlockTimes timeAndReportBlocks (benchmark::State& state, int blockSize, Run&& run)
{
    BlockTimes times;
    for (auto _ : state)
        times = timeBlocks (blockSize, run);
    times.report (state, blockSize);
    return times;
}

// Each processor on the block in turn, as the slots of a chain run.
template <typename Processors>
void processInRow (Processors& processors, juce::AudioBuffer<float>& block)
{
    for (auto& processor : processors)
        processor->process (block);
}

// Four "Council Chamber" reverbs prepared for the block size, their rooms loaded before any
// block is timed.
std::vector<std::unique_ptr<ConvolReverbAdapter>> fourCouncilChamberReverbs (int blockSize)
{
    std::vector<std::unique_ptr<ConvolReverbAdapter>> reverbs;
    for (int i = 0; i < 4; ++i)
    {
        reverbs.push_back (std::make_unique<ConvolReverbAdapter>());
        reverbs.back()->prepare (sampleRate, 2, blockSize);
        reverbs.back()->dsp.finishLoading();
    }
    return reverbs;
}

// Four "Council Chamber" reverbs in a row, as four slots of a chain hold them.
void fourCouncilChambers (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    auto reverbs = fourCouncilChamberReverbs (blockSize);

    const auto times = timeAndReportBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& block) { processInRow (reverbs, block); });
    times.reportScheduleWorst (state, blockSize, PartitionedConvolver::largestPartition / blockSize);
}
BENCHMARK (fourCouncilChambers)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);

// The yardstick for the machine itself: a fixed loop with about the mean cost of the four
// reverbs' block at 64 samples, timed as they are. Its worst block against its mean is what
// the host adds to any code's worst block.
void fixedWorkOnThisMachine (benchmark::State& state)
{
    std::vector<float> data (16 * 1024, 1.0f);
    const auto times = timeAndReportBlocks (state, 64, [&] (juce::AudioBuffer<float>&) {
        for (int pass = 0; pass < 96; ++pass)
            for (auto& x : data)
                x = x * 0.999f + 0.001f;
        benchmark::DoNotOptimize (data.data());
    });
    times.reportScheduleWorst (state, 64, 1);
}
BENCHMARK (fixedWorkOnThisMachine)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);

// The same four while their responses keep changing: every 40 blocks one of them gets a new
// Length, room or shape, built on the load thread and crossfaded in on the audio thread. The
// worst block here should be no worse than the steady one above.
void fourCouncilChambersWhileChanging (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    auto reverbs = fourCouncilChamberReverbs (blockSize);

    int block = 0, changes = 0;
    timeAndReportBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& buffer) {
        if (++block % 40 == 0)
        {
            const auto which = (block / 40) % 4;
            const auto room = (block / 160) % 2 == 0 ? 0 : 4;
            reverbs[(size_t) which]->dsp.core.request ({ room, -1 }, 0.5f + 0.5f * (float) ((block / 40) % 3) / 2.0f, (block / 80) % 3,
                                                       0.0f);
            ++changes;
        }
        processInRow (reverbs, buffer);
    });
    state.counters["changes"] = changes;
}
BENCHMARK (fourCouncilChambersWhileChanging)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);

// The reference: the first 1024 taps in uniform partitions of 64, the rest in uniform
// partitions of 1024, on the same framework transform.
class TwoStageUniformConvolver
{
public:
    explicit TwoStageUniformConvolver (const juce::AudioBuffer<float>& ir)
        : small (64, 0, juce::jmin (1024, ir.getNumSamples()), ir), large (1024, 1024, ir.getNumSamples(), ir)
    {
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const auto channels = juce::jmin (2, buffer.getNumChannels());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto x = buffer.getSample (ch, i);
                small.push (ch, x);
                large.push (ch, x);
                buffer.setSample (ch, i, small.pop (ch) + large.pop (ch));
            }
            small.advance();
            large.advance();
        }
    }

private:
    // Uniform partitions of size B over taps [first, last), overlap-save, the whole stage
    // computed when a block of its input completes. It answers a block late (no direct head):
    // it stands for the work and the spikes of the textbook design, not for its sound.
    struct Stage
    {
        Stage (int blockSize, int first, int last, const juce::AudioBuffer<float>& ir)
            : size (blockSize), fft (juce::roundToInt (std::log2 (2 * blockSize)))
        {
            partitions = juce::jmax (1, (last - first + size - 1) / size);
            for (int ch = 0; ch < 2; ++ch)
            {
                filters[ch].assign ((size_t) (partitions * 2 * size * 2), 0.0f);
                spectra[ch].assign ((size_t) (partitions * 2 * size * 2), 0.0f);
                input[ch].assign ((size_t) (2 * size), 0.0f);
                output[ch].assign ((size_t) size, 0.0f);
                for (int p = 0; p < partitions; ++p)
                {
                    auto* f = filters[ch].data() + (size_t) p * 4 * (size_t) size;
                    const auto from = first + p * size;
                    for (int k = 0; k < size && from + k < last; ++k)
                        f[k] = ir.getSample (juce::jmin (ch, ir.getNumChannels() - 1), from + k);
                    fft.performRealOnlyForwardTransform (f, true);
                }
            }
            work.assign ((size_t) (4 * size), 0.0f);
            acc.assign ((size_t) (4 * size), 0.0f);
        }

        void push (int ch, float x) { input[ch][(size_t) (size + position)] = x; }
        float pop (int ch) const { return output[ch][(size_t) position]; }

        void advance()
        {
            if (++position < size)
                return;
            position = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                std::fill (work.begin(), work.end(), 0.0f);
                std::copy (input[ch].begin(), input[ch].end(), work.begin());
                std::copy (input[ch].begin() + size, input[ch].end(), input[ch].begin());
                fft.performRealOnlyForwardTransform (work.data(), true);
                auto* ring = spectra[ch].data();
                std::copy (work.begin(), work.end(), ring + (size_t) ringPosition * 4 * (size_t) size);
                std::fill (acc.begin(), acc.end(), 0.0f);
                for (int p = 0; p < partitions; ++p)
                {
                    const auto slot = (ringPosition - p + partitions) % partitions;
                    const auto* x = ring + (size_t) slot * 4 * (size_t) size;
                    const auto* h = filters[ch].data() + (size_t) p * 4 * (size_t) size;
                    for (int b = 0; b <= size; ++b)
                    {
                        acc[(size_t) (2 * b)] += x[2 * b] * h[2 * b] - x[2 * b + 1] * h[2 * b + 1];
                        acc[(size_t) (2 * b + 1)] += x[2 * b] * h[2 * b + 1] + x[2 * b + 1] * h[2 * b];
                    }
                }
                fft.performRealOnlyInverseTransform (acc.data());
                std::copy (acc.begin() + size, acc.begin() + 2 * size, output[ch].begin());
            }
            ringPosition = (ringPosition + 1) % partitions;
        }

        int size, partitions = 1, position = 0, ringPosition = 0;
        juce::dsp::FFT fft;
        std::vector<float> filters[2], spectra[2], input[2], output[2];
        std::vector<float> work, acc;
    };

    Stage small, large;
};

void fourTwoStageUniformReferences (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    const auto room = ImpulseResponseCache::get ("Council_Chamber_wav", sampleRate, ImpulseResponseCache::Form::firstTwoChannels);
    std::vector<std::unique_ptr<TwoStageUniformConvolver>> convolvers;
    for (int i = 0; i < 4; ++i)
        convolvers.push_back (std::make_unique<TwoStageUniformConvolver> (*room));

    const auto times = timeAndReportBlocks (state, blockSize, [&] (juce::AudioBuffer<float>& block) { processInRow (convolvers, block); });
    times.reportScheduleWorst (state, blockSize, 1024 / blockSize);
}
BENCHMARK (fourTwoStageUniformReferences)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);
} // namespace

namespace
{
// One complex transform of the framework's FFT: the largest single task of a convolver stage.
void frameworkTransform (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    std::vector<juce::dsp::Complex<float>> in ((size_t) 1 << order), out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = { (float) (i % 7) - 3.0f, (float) (i % 5) - 2.0f };
    for (auto _ : state)
    {
        fft.perform (in.data(), out.data(), false);
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (frameworkTransform)->DenseRange (7, 14, 1)->Unit (benchmark::kMicrosecond);
} // namespace
