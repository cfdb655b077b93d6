#pragma once

#include "effects/ConvolutionFilterCache.h"
#include "effects/ImpulseBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

// Zero-latency linear convolution of up to two channels with an installed impulse response.
//
// The first `headSize` taps run as a direct FIR, so the output needs no look-ahead; the rest is
// split into uniformly partitioned FFT stages whose block size grows (x4, while that saves
// work on the remaining taps) up to `maxPartitionSize`. With maxPartitionSize == headSize the
// tail is one uniform stage.
//
// No block is much dearer than another: the first stage (block size headSize, starting right
// after the head) is computed when its block of input completes, but every larger stage of
// block size B starts at a tap offset of at least 2B, so its result is due only a whole period
// later; its work (transforms, split into sub-transforms of at most 4096 points, and one
// spectral multiply per partition) is spread in small tasks over the head-sized chunks of that
// period. Each instance also shifts the block grid of its larger stages by its own phase, so
// several convolvers started together do not do their heaviest tasks in the same chunk.
class PartitionedConvolver
{
public:
    static constexpr int maxChannels = ConvolutionFilter::maxChannels;
    // Transforms above 1024 points run as several of that size, one task each: a 1024-point
    // transform costs about as much as a decimation pass over 16384 points or one partition's
    // spectral multiply, so no task stands out.
    static constexpr int maxSubTransformOrder = 10;

    // The largest partition, and so the period after which every instance's schedule of work
    // repeats block for block.
    static constexpr int largestPartition = 8192;

    explicit PartitionedConvolver (int headSize = 64, int maxPartitionSize = largestPartition);

    // Takes its own copy of the impulse (at most its first two channels) and drops the running
    // state. Allocates; an empty impulse installs one zero sample. Impulse channel c convolves
    // input channel c; the impulse is used as it is (no normalisation, no trimming).
    void setImpulse (const ImpulseBuffer& impulse);

    // Drops queued input and pending output; the impulse stays installed. The first call sizes
    // the running state (input spectra, windows, output accumulator): instances that never run,
    // such as the panels' and the parameter layout's, hold only the shared filter.
    void reset();

    // Replaces each of the first numChannels channels by its convolution, sample for sample,
    // with no latency. Channels beyond the installed ones are left untouched. No allocation once
    // reset has been called (a convolver that never was sizes its state on its first block).
    void process (float* const* channels, int numChannels, int numSamples);

    // Convolves a copy of input's first channels into wet, which must hold the block (the
    // caller sizes it in preparation and splits longer blocks). Returns how many channels were
    // convolved: none for a block longer than wet.
    int processInto (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet);

    int getNumChannels() const noexcept { return numImpulseChannels; }

    // Where the larger stages' block grid lies, from the next `setImpulse` on. Each instance
    // takes its own by default; two given the same one round every sample alike.
    void setStaggerSeed (int seed) noexcept { staggerSeed = seed; }

    // Arithmetic done per head-sized chunk since the last reset, in rough operation counts
    // (a transform of n points counts n log2 n, a multiply-add pass over n bins n): the mean
    // and the heaviest chunk. What the audio thread's worst block follows, without a clock.
    struct WorkStats
    {
        double meanPerChunk = 0.0;
        juce::int64 peakPerChunk = 0;
    };
    WorkStats getWorkStats() const noexcept;
    int getImpulseLength() const noexcept { return impulseLength; }
    // Bytes this instance holds: its running state and the transformed partitions it shares.
    size_t memoryBytes() const noexcept;

    // The plain reference: output n of the linear convolution of x with h, and its first
    // numOutput samples.
    static float directSample (const float* x, int numInput, const float* h, int numTaps, int n);
    static void convolveDirect (const float* x, int numInput, const float* h, int numTaps, float* out, int numOutput);

private:
    struct Stage
    {
        int blockSize = 0;
        int start = 0; // tap offset of the stage's first partition
        int numPartitions = 0;
        int numBins = 0; // blockSize + 1
        int ringPosition = 0;
        int phase = 0;                       // blocks complete where (sampleCount - phase) % blockSize == 0
        int deadline = 0;                    // chunks after completion by which the result must be in place
        int splitLevels = 0;                 // the 2 * blockSize transform runs as 2^splitLevels sub-transforms
        std::array<int, 16> subOfResidue {}; // sub-transform holding the bins of each residue
        int numTasks = 0;
        const juce::dsp::FFT* fft = nullptr;                 // one of `transforms`, of the sub-transform's size
        const juce::dsp::Complex<float>* twiddles = nullptr; // exp(-2 pi i n / (2 blockSize)), n < blockSize
        // The run in flight: the block that completed last and how far its tasks have come.
        int runChannels = 0, nextTask = 0, chunksSinceCompletion = 0;
        int fillingThird = 1, previousThird = 0, runThirds[2] {};
        bool inFlight = false;
        juce::int64 runEnd = 0;
        // Per channel: partition spectra (numPartitions x numBins, split real/imaginary), the ring
        // of past input spectra of the same shape, and the overlap-save window: three blocks of
        // input, the two of the run in flight and the one being filled, so that completing a
        // block moves no samples.
        const float* filterRe[maxChannels] {};
        const float* filterIm[maxChannels] {};
        std::vector<float> inputRe[maxChannels], inputIm[maxChannels];
        std::vector<float> window[maxChannels];
        std::vector<float> accRe[maxChannels], accIm[maxChannels];
        // Both channels share one complex transform: left in the real part, right in the imaginary.
        std::vector<juce::dsp::Complex<float>> packed, transformed;
    };


    // The framework's transform serialises its users behind a spin lock, so every instance keeps
    // its own, one per size, made once and kept across impulse changes.
    const juce::dsp::FFT& transform (int order);
    std::array<std::unique_ptr<juce::dsp::FFT>, 16> transforms;

    // One channel's part of a chunk that ends at or before the head's grid.
    void processChunk (int channel, float* samples, int length) noexcept;
    // On the head's grid: each stage's share of its run in flight, and new runs.
    void scheduleStages (int numChannels) noexcept;
    void completeBlock (Stage& stage, int numChannels) noexcept;
    void runTasks (Stage& stage, int upTo) noexcept;
    void runTask (Stage& stage, int task) noexcept;
    // The passes of one run, each a task or several.
    static juce::dsp::Complex<float> windowPoint (const Stage& stage, int third, int n) noexcept;
    void firstForwardPass (Stage& stage) noexcept;
    void forwardPass (Stage& stage, int level) noexcept;
    void forwardSubTransform (Stage& stage, int index) noexcept;
    void separateChannels (Stage& stage) noexcept;
    void multiplyPartition (Stage& stage, int partition) noexcept;
    void joinChannels (Stage& stage) noexcept;
    void inverseSubTransform (Stage& stage, int index) noexcept;
    void inversePass (Stage& stage, int level) noexcept;
    void addToOutput (Stage& stage) noexcept;
    int binPosition (const Stage& stage, int bin) const noexcept;
    const juce::dsp::Complex<float>* twiddlesFor (int blockSize);
    std::array<std::vector<juce::dsp::Complex<float>>, 16> twiddleTables;
    int staggerSeed = 0;
    juce::int64 work = 0, workAtChunkStart = 0, peakChunkWork = 0, chunks = 0;
    void sizeRunningState();
    void clearRunningState() noexcept;

    // The transformed partitions, shared with every instance that installs the same impulse.
    ConvolutionFilterCache::Filter filter;

    const int headSizeSetting, maxPartitionSetting;
    int numImpulseChannels = 0, impulseLength = 0, headTaps = 0;
    std::vector<float> head[maxChannels];    // first taps, direct form
    std::vector<float> history[maxChannels]; // headTaps - 1 past samples followed by the current chunk
    std::vector<float> accumulator[maxChannels];
    std::vector<float> headOutput; // one chunk of the direct part
    int accumulatorMask = 0, accumulatorSize = 0;
    bool running = false;
    juce::int64 sampleCount = 0;
    std::vector<Stage> stages;
};
