#include "effects/PartitionedConvolver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

PartitionedConvolver::PartitionedConvolver (int headSize, int maxPartitionSize)
    : headSizeSetting (juce::nextPowerOfTwo (juce::jmax (1, headSize))),
      // FFT sizes above 16384 would make the framework's transform allocate its scratch.
      maxPartitionSetting (juce::jlimit (headSizeSetting, largestPartition, juce::nextPowerOfTwo (maxPartitionSize)))
{
    static std::atomic<int> instances { 0 };
    staggerSeed = instances++;
    setImpulse (ImpulseBuffer());
}

struct PartitionedConvolver::Filter
{
    struct StageSpectra
    {
        int blockSize, start, numPartitions;
        std::vector<float> re[maxChannels], im[maxChannels]; // numPartitions x (blockSize + 1) bins
    };

    int headSize, maxPartition, numChannels, length;
    std::vector<float> samples; // the impulse, channel after channel: identifies the filter
    std::vector<StageSpectra> stages;
};

std::shared_ptr<const PartitionedConvolver::Filter> PartitionedConvolver::findOrMakeFilter (const ImpulseBuffer& impulse, int numChannels,
                                                                                            int length, int headSize, int maxPartition)
{
    // Channel c of the impulse as installed: zero-padded to `length`, absent channels silent.
    const auto sourceLength = impulse.getNumChannels() > 0 ? juce::jmin (length, impulse.getLength()) : 0;
    auto sameChannel = [&] (const Filter& existing, int ch) {
        const auto* known = existing.samples.data() + (size_t) ch * (size_t) length;
        const auto available = ch < impulse.getNumChannels() ? sourceLength : 0;
        if (available > 0 && std::memcmp (known, impulse.getChannel (ch), sizeof (float) * (size_t) available) != 0)
            return false;
        return std::all_of (known + available, known + length, [] (float x) { return x == 0.0f; });
    };

    // Never destroyed: the load thread may still be building while the program's statics go.
    struct Registry
    {
        std::mutex mutex;
        std::vector<std::weak_ptr<const Filter>> known;
        // Instances built one after the other for the same response: the latest filters stay
        // alive a while so the next instance still finds them.
        std::deque<std::shared_ptr<const Filter>> recent;
    };
    static auto* registry = new Registry();
    auto& mutex = registry->mutex;
    auto& known = registry->known;
    auto& recent = registry->recent;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        known.erase (std::remove_if (known.begin(), known.end(), [] (const auto& w) { return w.expired(); }), known.end());
        for (const auto& weak : known)
            if (auto existing = weak.lock())
                if (existing->numChannels == numChannels && existing->length == length && existing->headSize == headSize
                    && existing->maxPartition == maxPartition && sameChannel (*existing, 0)
                    && (numChannels < 2 || sameChannel (*existing, 1)))
                    return existing;
    }

    // Transformed without the lock: one thread's new response never waits for another's.

    std::vector<float> samples ((size_t) (numChannels * length), 0.0f);
    for (int ch = 0; ch < juce::jmin (numChannels, impulse.getNumChannels()); ++ch)
        std::copy (impulse.getChannel (ch), impulse.getChannel (ch) + sourceLength, samples.begin() + (ptrdiff_t) ch * length);

    auto made = std::make_shared<Filter>();
    made->headSize = headSize;
    made->maxPartition = maxPartition;
    made->numChannels = numChannels;
    made->length = length;

    // Stage layout: block sizes grow x4 up to maxPartition; the first stage (the head's size)
    // starts right after the head, every later one at a tap offset of at least twice its size.
    int start = headSize, blockSize = headSize;
    std::vector<float> work;
    while (start < length)
    {
        // A larger block saves spectral multiply-adds on the remaining taps but adds transforms of
        // its own size; grow only where the saving is larger (rough per-sample flop counts for
        // both channels; transforms are shared by the channels, products are not).
        auto nextSize = juce::jmin (blockSize * 4, maxPartition);
        const auto remaining = (double) (length - start);
        const auto saving = 8.0 * remaining * (1.0 / blockSize - 1.0 / nextSize);
        if (saving <= 20.0 * std::log2 (2.0 * nextSize))
            nextSize = blockSize;
        const auto toEnd = (length - start + blockSize - 1) / blockSize;
        auto count = toEnd;
        // The next, larger stage must start at twice its block size at least: its result is then
        // due a whole period after its input, and its work can be spread over that period.
        if (nextSize > blockSize)
            count = juce::jmin (toEnd, juce::jmax (1, (2 * nextSize - start + blockSize - 1) / blockSize));

        Filter::StageSpectra stage;
        stage.blockSize = blockSize;
        stage.start = start;
        stage.numPartitions = count;
        const auto bins = blockSize + 1;
        const juce::dsp::FFT fft (juce::roundToInt (std::log2 (2 * blockSize)));
        work.resize ((size_t) (4 * blockSize));

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            stage.re[ch].assign ((size_t) (count * bins), 0.0f);
            stage.im[ch].assign ((size_t) (count * bins), 0.0f);
            if (ch >= numChannels)
                continue;

            const auto* taps = samples.data() + (size_t) ch * (size_t) length;
            for (int p = 0; p < count; ++p)
            {
                std::fill (work.begin(), work.end(), 0.0f);
                const auto first = start + p * blockSize;
                const auto available = juce::jmin (blockSize, length - first);
                std::copy (taps + first, taps + first + available, work.begin());
                fft.performRealOnlyForwardTransform (work.data(), true);
                for (int b = 0; b < bins; ++b)
                {
                    stage.re[ch][(size_t) (p * bins + b)] = work[(size_t) (2 * b)];
                    stage.im[ch][(size_t) (p * bins + b)] = work[(size_t) (2 * b + 1)];
                }
            }
        }

        made->stages.push_back (std::move (stage));
        start += count * blockSize;
        blockSize = nextSize;
    }

    made->samples = std::move (samples);
    const std::lock_guard<std::mutex> lock (mutex);
    known.push_back (made);
    recent.push_back (made);
    if (recent.size() > 4)
        recent.pop_front();
    return made;
}

const juce::dsp::FFT& PartitionedConvolver::transform (int order)
{
    auto& slot = transforms[(size_t) juce::jlimit (0, (int) transforms.size() - 1, order)];
    if (slot == nullptr)
        slot = std::make_unique<juce::dsp::FFT> (order);
    return *slot;
}

const juce::dsp::Complex<float>* PartitionedConvolver::twiddlesFor (int blockSize)
{
    const auto order = juce::roundToInt (std::log2 (blockSize));
    auto& table = twiddleTables[(size_t) juce::jlimit (0, (int) twiddleTables.size() - 1, order)];
    if (table.size() != (size_t) blockSize)
    {
        table.resize ((size_t) blockSize);
        for (int n = 0; n < blockSize; ++n)
        {
            const auto angle = -juce::MathConstants<double>::pi * n / blockSize; // -2 pi n / (2 blockSize)
            table[(size_t) n] = { (float) std::cos (angle), (float) std::sin (angle) };
        }
    }
    return table.data();
}

void PartitionedConvolver::setImpulse (const ImpulseBuffer& impulse)
{
    numImpulseChannels = juce::jlimit (1, maxChannels, impulse.getNumChannels());
    impulseLength = impulse.getNumChannels() > 0 ? juce::jmax (1, impulse.getLength()) : 1;
    const auto sourceLength = impulse.getNumChannels() > 0 ? impulse.getLength() : 0;

    headTaps = juce::jmin (headSizeSetting, impulseLength);
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        head[ch].assign ((size_t) headTaps, 0.0f);
        if (ch < juce::jmin (numImpulseChannels, impulse.getNumChannels()))
            std::copy (impulse.getChannel (ch), impulse.getChannel (ch) + juce::jmin (headTaps, sourceLength), head[ch].begin());
    }

    // Our own copy of the impulse lives in the (possibly shared) filter.
    filter = findOrMakeFilter (impulse, numImpulseChannels, impulseLength, headSizeSetting, maxPartitionSetting);

    stages.clear();
    int furthest = headSizeSetting;
    for (const auto& spectra : filter->stages)
    {
        Stage stage;
        stage.blockSize = spectra.blockSize;
        stage.start = spectra.start;
        stage.numPartitions = spectra.numPartitions;
        stage.numBins = spectra.blockSize + 1;
        const auto order = juce::roundToInt (std::log2 (2 * spectra.blockSize));
        stage.splitLevels = juce::jlimit (0, 4, order - maxSubTransformOrder);
        for (int residue = 0; residue < (1 << stage.splitLevels); ++residue)
        {
            int reversed = 0;
            for (int bit = 0; bit < stage.splitLevels; ++bit)
                if ((residue & (1 << bit)) != 0)
                    reversed |= 1 << (stage.splitLevels - 1 - bit);
            stage.subOfResidue[(size_t) residue] = reversed;
        }
        stage.fft = &transform (order - stage.splitLevels);
        stage.twiddles = twiddlesFor (spectra.blockSize);
        const auto chunksPerBlock = spectra.blockSize / headSizeSetting;
        stage.deadline = juce::jlimit (0, chunksPerBlock, (spectra.start - spectra.blockSize) / headSizeSetting);
        stage.numTasks = 2 * stage.splitLevels + 2 * (1 << stage.splitLevels) + 3 + spectra.numPartitions;
        if (stage.deadline > 0)
        {
            // Golden-ratio steps spread the phases of instances made one after the other.
            const auto fraction = std::fmod ((double) staggerSeed * 0.6180339887 + (double) stages.size() * 0.3819660113, 1.0);
            stage.phase = juce::jlimit (0, chunksPerBlock - 1, (int) (fraction * chunksPerBlock)) * headSizeSetting;
        }
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            stage.filterRe[ch] = spectra.re[ch].data();
            stage.filterIm[ch] = spectra.im[ch].data();
        }

        furthest = juce::jmax (furthest, stage.start + stage.blockSize);
        stages.push_back (std::move (stage));
    }

    accumulatorSize = juce::nextPowerOfTwo (furthest + headSizeSetting + 1);
    accumulatorMask = accumulatorSize - 1;

    if (running)
        sizeRunningState();
    clearRunningState();
}

void PartitionedConvolver::sizeRunningState()
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        history[ch].assign ((size_t) (headTaps - 1 + headSizeSetting), 0.0f);
        accumulator[ch].assign ((size_t) accumulatorSize, 0.0f);
    }
    headOutput.assign ((size_t) headSizeSetting, 0.0f);

    for (auto& stage : stages)
    {
        const auto spectrumSize = (size_t) (stage.numPartitions * stage.numBins);
        stage.packed.assign ((size_t) (2 * stage.blockSize), {});
        stage.transformed.assign ((size_t) (2 * stage.blockSize), {});
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            const auto used = ch < numImpulseChannels ? spectrumSize : 0;
            stage.inputRe[ch].assign (used, 0.0f);
            stage.inputIm[ch].assign (used, 0.0f);
            stage.window[ch].assign ((size_t) (3 * stage.blockSize), 0.0f);
            stage.accRe[ch].assign ((size_t) stage.numBins, 0.0f);
            stage.accIm[ch].assign ((size_t) stage.numBins, 0.0f);
        }
    }
}

void PartitionedConvolver::reset()
{
    if (! running)
    {
        running = true;
        sizeRunningState();
    }
    clearRunningState();
}

void PartitionedConvolver::clearRunningState() noexcept
{
    sampleCount = 0;
    work = workAtChunkStart = peakChunkWork = chunks = 0;
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        std::fill (history[ch].begin(), history[ch].end(), 0.0f);
        std::fill (accumulator[ch].begin(), accumulator[ch].end(), 0.0f);
    }

    for (auto& stage : stages)
    {
        stage.ringPosition = 0;
        stage.inFlight = false;
        stage.nextTask = stage.chunksSinceCompletion = stage.runChannels = 0;
        stage.fillingThird = 1;
        stage.previousThird = 0;
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            std::fill (stage.inputRe[ch].begin(), stage.inputRe[ch].end(), 0.0f);
            std::fill (stage.inputIm[ch].begin(), stage.inputIm[ch].end(), 0.0f);
            std::fill (stage.window[ch].begin(), stage.window[ch].end(), 0.0f);
        }
    }
}

void PartitionedConvolver::process (float* const* channels, int numChannels, int numSamples)
{
    numChannels = juce::jmin (numChannels, numImpulseChannels);
    if (numChannels <= 0)
        return;
    if (! running)
        reset();

    const auto headLength = headSizeSetting;
    int done = 0;
    while (done < numSamples)
    {
        const auto inBlock = (int) (sampleCount % headLength);
        const auto length = juce::jmin (numSamples - done, headLength - inBlock);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = channels[ch] + done;

            for (auto& stage : stages)
            {
                const auto inBlockOfStage = (int) (((sampleCount - stage.phase) % stage.blockSize + stage.blockSize) % stage.blockSize);
                std::copy (x, x + length, stage.window[ch].data() + stage.fillingThird * stage.blockSize + inBlockOfStage);
            }

            auto* past = history[ch].data();
            std::copy (x, x + length, past + headTaps - 1);
            const auto* taps = head[ch].data();
            auto* acc = accumulator[ch].data();

            // Tap by tap over the whole chunk: the inner loop runs over contiguous samples and
            // vectorises, where a per-sample dot product would be a serial float reduction.
            auto* y = headOutput.data();
            std::fill (y, y + length, 0.0f);
            for (int k = 0; k < headTaps; ++k)
            {
                const auto tap = taps[k];
                const auto* source = past + headTaps - 1 - k;
                for (int i = 0; i < length; ++i)
                    y[i] += tap * source[i];
            }

            for (int i = 0; i < length; ++i)
            {
                const auto slot = (size_t) ((sampleCount + i) & accumulatorMask);
                x[i] = y[i] + acc[slot];
                acc[slot] = 0.0f;
            }

            // Keep the last headTaps - 1 samples for the next chunk.
            std::copy (past + length, past + length + headTaps - 1, past);
        }

        sampleCount += length;
        done += length;
        work += (juce::int64) headTaps * length * numChannels;

        if (sampleCount % headLength == 0)
            for (auto& stage : stages)
            {
                // This chunk's share of the run in flight, then perhaps a new run.
                if (stage.inFlight)
                {
                    ++stage.chunksSinceCompletion;
                    const auto due = stage.deadline <= 0
                                         ? stage.numTasks
                                         : (stage.chunksSinceCompletion * stage.numTasks + stage.deadline - 1) / stage.deadline;
                    runTasks (stage, juce::jmin (due, stage.numTasks));
                }
                if ((sampleCount - stage.phase) % stage.blockSize == 0)
                    completeBlock (stage, numChannels);
            }

        if (sampleCount % headLength == 0)
        {
            peakChunkWork = juce::jmax (peakChunkWork, work - workAtChunkStart);
            workAtChunkStart = work;
            ++chunks;
        }
    }
}

PartitionedConvolver::WorkStats PartitionedConvolver::getWorkStats() const noexcept
{
    return { chunks > 0 ? (double) workAtChunkStart / (double) chunks : 0.0, peakChunkWork };
}

int PartitionedConvolver::binPosition (const Stage& stage, int bin) const noexcept
{
    // After the decimation passes, sub-transform j holds the bins congruent to bit-reverse(j)
    // modulo the number of sub-transforms, in order.
    const auto levels = stage.splitLevels;
    const auto count = 1 << levels;
    return stage.subOfResidue[(size_t) (bin & (count - 1))] * (2 * stage.blockSize / count) + (bin >> levels);
}

void PartitionedConvolver::completeBlock (Stage& stage, int numChannels) noexcept
{
    if (stage.inFlight) // only if a deadline was ever longer than a period
        runTasks (stage, stage.numTasks);

    // The run reads the block before and the block just completed; input goes on into the third.
    stage.runThirds[0] = stage.previousThird;
    stage.runThirds[1] = stage.fillingThird;
    stage.previousThird = stage.fillingThird;
    stage.fillingThird = (stage.fillingThird + 1) % 3;

    stage.runChannels = numChannels;
    stage.runEnd = sampleCount;
    stage.nextTask = 0;
    stage.chunksSinceCompletion = 0;
    stage.inFlight = true;
    if (stage.deadline <= 0)
        runTasks (stage, stage.numTasks);
}

void PartitionedConvolver::runTasks (Stage& stage, int upTo) noexcept
{
    while (stage.nextTask < upTo)
        runTask (stage, stage.nextTask++);
    if (stage.nextTask >= stage.numTasks)
        stage.inFlight = false;
}

void PartitionedConvolver::runTask (Stage& stage, int task) noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const auto size = stage.blockSize;
    const auto fftSize = 2 * size;
    const auto bins = stage.numBins;
    const auto levels = stage.splitLevels;
    const auto subCount = 1 << levels;
    const auto subSize = fftSize / subCount;
    const auto numChannels = stage.runChannels;
    auto* packed = stage.packed.data();
    auto* spectrum = stage.transformed.data();
    const auto* twiddles = stage.twiddles;

    // Forward decimation-in-frequency passes: each splits its groups into the inputs of two
    // half-size transforms (even and odd bins).
    // Both channels share one complex transform: left in the real part, right in the imaginary.
    // Point n of the window is its older block for n < size, the newer one after.
    const auto stereo = numChannels > 1;
    auto windowPoint = [&] (int third, int n) -> Complex {
        const auto at = (size_t) (stage.runThirds[third] * size + n);
        return { stage.window[0][at], stereo ? stage.window[1][at] : 0.0f };
    };

    if (task == 0 && levels > 0)
    {
        // The first decimation pass reads the window itself: the packing costs no pass of its own.
        work += fftSize;
        for (int n = 0; n < size; ++n)
        {
            const auto a = windowPoint (0, n), b = windowPoint (1, n);
            packed[n] = a + b;
            packed[n + size] = (a - b) * twiddles[n];
        }
        return;
    }

    if (task < levels)
    {
        work += fftSize;
        const auto group = fftSize >> task, half = group / 2;
        for (int start = 0; start < fftSize; start += group)
            for (int n = 0; n < half; ++n)
            {
                const auto a = packed[start + n], b = packed[start + n + half];
                packed[start + n] = a + b;
                packed[start + n + half] = (a - b) * twiddles[n << task];
            }
        return;
    }
    task -= levels;

    if (task < subCount)
    {
        work += (juce::int64) subSize * (juce::int64) std::log2 (subSize);
        if (levels == 0) // one transform of the whole window
        {
            work += fftSize;
            for (int n = 0; n < size; ++n)
            {
                packed[n] = windowPoint (0, n);
                packed[n + size] = windowPoint (1, n);
            }
        }
        stage.fft->perform (packed + task * subSize, spectrum + task * subSize, false);
        return;
    }
    task -= subCount;

    if (task == 0)
    {
        work += (juce::int64) bins * numChannels;
        // Left: (Z[k] + conj Z[N-k]) / 2; right: (Z[k] - conj Z[N-k]) / 2i.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* xRe = stage.inputRe[ch].data() + stage.ringPosition * bins;
            auto* xIm = stage.inputIm[ch].data() + stage.ringPosition * bins;
            for (int b = 0; b < bins; ++b)
            {
                const auto z = spectrum[binPosition (stage, b)];
                const auto mirror = std::conj (spectrum[binPosition (stage, (fftSize - b) & (fftSize - 1))]);
                const auto x = ch == 0 ? 0.5f * (z + mirror) : Complex (0.0f, -0.5f) * (z - mirror);
                xRe[b] = x.real();
                xIm[b] = x.imag();
            }
        }
        return;
    }
    task -= 1;

    if (task < stage.numPartitions)
    {
        // Partition p meets the input spectrum of p blocks ago.
        const auto p = task;
        work += (juce::int64) bins * numChannels;
        auto slot = stage.ringPosition - p;
        if (slot < 0)
            slot += stage.numPartitions;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* accRe = stage.accRe[ch].data();
            auto* accIm = stage.accIm[ch].data();
            if (p == 0)
            {
                std::fill (accRe, accRe + bins, 0.0f);
                std::fill (accIm, accIm + bins, 0.0f);
            }
            const auto* inRe = stage.inputRe[ch].data() + slot * bins;
            const auto* inIm = stage.inputIm[ch].data() + slot * bins;
            const auto* hRe = stage.filterRe[ch] + p * bins;
            const auto* hIm = stage.filterIm[ch] + p * bins;
            for (int b = 0; b < bins; ++b)
            {
                accRe[b] += inRe[b] * hRe[b] - inIm[b] * hIm[b];
                accIm[b] += inRe[b] * hIm[b] + inIm[b] * hRe[b];
            }
        }
        return;
    }
    task -= stage.numPartitions;

    if (task == 0)
    {
        work += bins;
        // Back in one transform: W = L + i R over the full, Hermitian-completed spectra, laid out
        // as the sub-transforms want them.
        const auto* lRe = stage.accRe[0].data();
        const auto* lIm = stage.accIm[0].data();
        const auto* rRe = stage.accRe[stereo ? 1 : 0].data();
        const auto* rIm = stage.accIm[stereo ? 1 : 0].data();
        const auto rightScale = stereo ? 1.0f : 0.0f;
        for (int b = 0; b < bins; ++b)
        {
            const Complex left (lRe[b], lIm[b]), right (rightScale * rRe[b], rightScale * rIm[b]);
            packed[binPosition (stage, b)] = left + Complex (0.0f, 1.0f) * right;
            if (b > 0 && b < size)
                packed[binPosition (stage, fftSize - b)] = std::conj (left) + Complex (0.0f, 1.0f) * std::conj (right);
        }
        return;
    }
    task -= 1;

    if (task < subCount)
    {
        work += (juce::int64) subSize * (juce::int64) std::log2 (subSize);
        stage.fft->perform (packed + task * subSize, spectrum + task * subSize, true);
        return;
    }
    task -= subCount;

    if (task < levels)
    {
        // Inverse passes, smallest groups first: y[n] = (a + w b) / 2, y[n + half] = (a - w b) / 2
        // with w = exp(2 pi i n / group); the sub-transforms already scaled by their own size.
        const auto level = levels - 1 - task;
        work += fftSize;
        const auto group = fftSize >> level, half = group / 2;
        for (int start = 0; start < fftSize; start += group)
            for (int n = 0; n < half; ++n)
            {
                const auto a = spectrum[start + n], b = spectrum[start + n + half] * std::conj (twiddles[n << level]);
                spectrum[start + n] = 0.5f * (a + b);
                spectrum[start + n + half] = 0.5f * (a - b);
            }
        return;
    }

    // The block that completed at runEnd began at runEnd - size; its output lands start taps later.
    const auto first = stage.runEnd - size + stage.start;
    work += (juce::int64) size * numChannels;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* acc = accumulator[ch].data();
        for (int i = 0; i < size; ++i)
        {
            const auto y = spectrum[size + i];
            acc[(size_t) ((first + i) & accumulatorMask)] += ch == 0 ? y.real() : y.imag();
        }
    }

    if (++stage.ringPosition >= stage.numPartitions)
        stage.ringPosition = 0;
}

float PartitionedConvolver::directSample (const float* x, int numInput, const float* h, int numTaps, int n)
{
    double sum = 0.0;
    for (int k = juce::jmax (0, n - numInput + 1); k <= juce::jmin (n, numTaps - 1); ++k)
        sum += (double) h[k] * (double) x[n - k];
    return (float) sum;
}

void PartitionedConvolver::convolveDirect (const float* x, int numInput, const float* h, int numTaps, float* out, int numOutput)
{
    for (int n = 0; n < numOutput; ++n)
        out[n] = directSample (x, numInput, h, numTaps, n);
}

int PartitionedConvolver::processInto (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& wet)
{
    const auto n = input.getNumSamples();
    const auto c = juce::jmin (numImpulseChannels, input.getNumChannels(), wet.getNumChannels(), (int) maxChannels);
    if (c <= 0 || n <= 0)
        return 0;

    if (n > wet.getNumSamples())
    {
        jassertfalse;
        return 0;
    }

    for (int ch = 0; ch < c; ++ch)
        wet.copyFrom (ch, 0, input, ch, 0, n);

    process (wet.getArrayOfWritePointers(), c, n);
    return c;
}
