/*
 * Times the plate resonator's mode bank and the waveguide resonator sample by sample at 48 kHz.
 * makePlate builds each plate through a fixed sequence of settings, and noise supplies the same
 * seeded input to every benchmark. Several benchmarks time with their own steady_clock sums beside
 * Google Benchmark's, so two variants can share one iteration or setup can stay out of the figure.
 * Outputs are summed into a sink handed to DoNotOptimize, which keeps the per-sample work from
 * being removed.
 */
#include <benchmark/benchmark.h>
#include <cmath>

#include "modules/resonators/PlateResonator.h"
#include "modules/resonators/WaveguideResonator.h"

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 256;

// Mode count and aspect are set first, then prepare for mono 256-sample blocks, then the note
// frequency, then checkParameters.
std::unique_ptr<PlateResonator> makePlate (float frequency, float aspect = 1.7f)
{
    auto plate = std::make_unique<PlateResonator>();
    plate->modeCount = 128;
    plate->aspect = aspect;
    plate->prepare ({ benchRate, (juce::uint32) blockSize, 1 });
    plate->noteFrequency = frequency;
    plate->checkParameters();
    return plate;
}

std::vector<float> noise (int n)
{
    // A fixed seed of 11 gives every run and benchmark identical input, kept small at ±0.01.
    std::minstd_rand random (11);
    std::uniform_real_distribution<float> dist (-0.01f, 0.01f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (random);
    return x;
}

// The fast bank and the plain reference timed side by side on the same 128 ringing modes.
void modeBankSpeedup (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    auto plate = makePlate (55.0f);
    auto& bank = plate->bank;
    const auto input = noise (2048);
    // Work per pass in mode-samples, for example 2048 × 128 = 262144 if all 128 modes are active.
    const auto modeSamples = (double) input.size() * bank.activeModes();
    double fastSeconds = 0.0, referenceSeconds = 0.0;
    float sink = 0.0f;

    for (auto _ : state)
    {
        // Both variants run in one iteration on the same input, so each is timed by its own clock.
        auto start = std::chrono::steady_clock::now();
        for (auto x : input)
            sink += bank.process (x);
        auto middle = std::chrono::steady_clock::now();
        for (auto x : input)
            sink += bank.processReference (x);
        auto end = std::chrono::steady_clock::now();
        fastSeconds += std::chrono::duration<double> (middle - start).count();
        referenceSeconds += std::chrono::duration<double> (end - middle).count();
    }
    benchmark::DoNotOptimize (sink);

    const auto runs = (double) state.iterations() * modeSamples;
    state.counters["fast_ns_per_mode_sample"] = fastSeconds * 1.0e9 / runs;
    state.counters["reference_ns_per_mode_sample"] = referenceSeconds * 1.0e9 / runs;
    // A value above 1 means the fast bank beat the reference loop.
    state.counters["speedup"] = referenceSeconds / fastSeconds;
    state.SetLabel (ModeBank::kernelName (bank.kernel()));
}
BENCHMARK (modeBankSpeedup)->Unit (benchmark::kMicrosecond);

void modeBankKernel (benchmark::State& state)
{
    // The argument is the kernel's enum value; a kernel the running processor lacks is reported as
    // skipped rather than timed.
    const auto kernel = (ModeBank::Kernel) state.range (0);
    if (! ModeBank::isAvailable (kernel))
    {
        state.SkipWithError ("kernel not available on this processor");
        return;
    }
    juce::ScopedNoDenormals noDenormals;
    auto plate = makePlate (55.0f);
    // Forces the bank onto the requested kernel instead of the one it picked itself.
    plate->bank.useKernel (kernel);
    const auto input = noise (blockSize);
    float sink = 0.0f;
    for (auto _ : state)
        for (auto x : input)
            sink += plate->bank.process (x);
    benchmark::DoNotOptimize (sink);
    // Mode-samples per second: blockSize × active modes per iteration, multiplied by iterations
    // and divided by measured time.
    state.counters["mode_samples"] =
        benchmark::Counter ((double) blockSize * plate->bank.activeModes(), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel (ModeBank::kernelName (kernel));
}
BENCHMARK (modeBankKernel)->Arg ((int) ModeBank::Kernel::reference)->Arg ((int) ModeBank::Kernel::sse2)->Arg ((int) ModeBank::Kernel::avx2);

// A full rebuild at 128 modes and aspect 5, as every block of a pitch glide pays it.
void modalRebuild (benchmark::State& state)
{
    auto plate = makePlate (220.0f, 5.0f);
    int step = 0;
    for (auto _ : state)
    {
        // step & 63 cycles through 0..63, so the frequency moves between 220.00 and 220.63 Hz and
        // never repeats from one iteration to the next.
        plate->noteFrequency = 220.0f + 0.01f * (float) (++step & 63);
        plate->checkParameters();
    }
    // Reading a coefficient keeps the rebuild's results alive.
    benchmark::DoNotOptimize (plate->bank.g[0]);
}
BENCHMARK (modalRebuild)->Unit (benchmark::kMicrosecond);

// The rebuild an LFO on a plate's aspect causes in every block: the modes trade places from
// one rebuild to the next, so no branch predictor learns the selection's comparisons.
void modalRebuildSweepingShape (benchmark::State& state)
{
    auto plate = makePlate (110.0f);
    int step = 0;
    for (auto _ : state)
    {
        // Aspect swings between 1.1 and 2.3, advancing 0.05 radians per iteration, about 126
        // iterations per cycle.
        plate->aspect = 1.7f + 0.6f * std::sin (0.05f * (float) ++step);
        plate->recomputeModes();
    }
    benchmark::DoNotOptimize (plate->bank.g[0]);
}
BENCHMARK (modalRebuildSweepingShape)->Unit (benchmark::kMicrosecond);

// The re-derivation a release triggers after each gate step.
void modalGateRederivation (benchmark::State& state)
{
    auto plate = makePlate (220.0f, 5.0f);
    plate->gateCoefficient = 1.0f;
    for (auto _ : state)
    {
        // The target flips every iteration, so each timed sample follows a gate change.
        plate->gateTarget = plate->gateTarget > 0.5f ? 0.0f : 1.0f;
        benchmark::DoNotOptimize (plate->processSample (0.0f));
    }
}
BENCHMARK (modalGateRederivation)->Unit (benchmark::kMicrosecond);

void waveguideSample (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    // Argument 1 times a release, argument 0 a held note.
    const auto releasing = state.range (0) != 0;
    WaveguideResonator waveguide;
    waveguide.prepare ({ benchRate, (juce::uint32) blockSize, 1 });
    waveguide.noteFrequency = 440.0f;
    waveguide.checkParameters();
    // A slow release keeps the loop cutoff moving, so the filter is recomputed every sample.
    waveguide.gateCoefficient = 1.0e-5f;
    const auto input = noise (blockSize);
    float sink = 0.0f;
    double seconds = 0.0;
    for (auto _ : state)
    {
        // The gate is reset to 1 before each block. When releasing it falls toward 0 for the whole
        // block; when held it already equals its target.
        waveguide.gate = 1.0f;
        waveguide.gateTarget = releasing ? 0.0f : 1.0f;
        const auto start = std::chrono::steady_clock::now();
        for (auto x : input)
            sink += waveguide.processSample (x);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize (sink);
    // Nanoseconds per sample, from the iterations × 256 samples processed.
    state.counters["ns_per_sample"] = seconds * 1.0e9 / ((double) state.iterations() * blockSize);
    state.SetLabel (releasing ? "releasing" : "held");
}
BENCHMARK (waveguideSample)->Arg (0)->Arg (1);

// Worst resonator load: 8 voices x 4 plates of 128 modes at 48 kHz in 256-sample blocks,
// each voice running its four resonators sample by sample as the feedback matrix makes it.
// Argument 1 retunes every plate every block, as a glide does. realtime_load is processing
// time over audio time (below 1 keeps up).
void worstCaseResonatorLoad (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto gliding = state.range (0) != 0;
    constexpr int voices = 8, slots = 4;
    std::vector<std::unique_ptr<PlateResonator>> plates;
    for (int v = 0; v < voices; ++v)
        for (int s = 0; s < slots; ++s)
            plates.push_back (makePlate (55.0f * (float) (v + 1) + 3.0f * (float) s, 1.0f + 0.5f * (float) s));
    const auto input = noise (blockSize);
    float sink = 0.0f;
    int block = 0;

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ++block;
        for (int v = 0; v < voices; ++v)
        {
            // A voice's four plates sit consecutively from index v × 4.
            auto* voice = &plates[(size_t) (v * slots)];
            for (int s = 0; s < slots; ++s)
            {
                if (gliding)
                    voice[s]->noteFrequency *= (block & 1) != 0 ? 1.001f : 1.0f / 1.001f;
                // Called every block even when held, so both arguments pay the check.
                voice[s]->checkParameters();
            }
            // Each plate's input adds 0.1 × the previous sample's summed output of all four, which
            // ties the plates together sample by sample. Feedback restarts at 0 for every voice
            // and block.
            float feedback = 0.0f;
            for (auto x : input)
            {
                float sum = 0.0f;
                for (int s = 0; s < slots; ++s)
                    sum += voice[s]->processSample (x + 0.1f * feedback);
                feedback = sum;
                sink += sum;
            }
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize (sink);
    // Processing time over audio time: 256 / 48000 ≈ 5.33 ms per block, so 2.67 ms per block reads
    // 0.5.
    state.counters["realtime_load"] = seconds / ((double) state.iterations() * blockSize / benchRate);
    state.SetLabel (gliding ? "gliding" : "held");
}
BENCHMARK (worstCaseResonatorLoad)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
