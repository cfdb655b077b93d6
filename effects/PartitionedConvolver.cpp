/*
 * Convolves up to maxChannels channels with an impulse response. The first headTaps taps run as a
 * direct-form filter over each chunk, so that part adds no block delay. The rest of the response
 * belongs to frequency-domain stages whose block sizes, start offsets and filter spectra come from
 * the cached filter. process cuts the input into chunks that end on the head's grid and copies
 * each chunk into every stage's three-block window. At each grid point, scheduleStages spreads the
 * FFT work for a stage's completed block across the chunks before its deadline, and each run's
 * result is added into a circular accumulator that processChunk reads and clears. Two channels
 * share one complex FFT, with left in the real part and right in the imaginary part.
 */
#include "effects/PartitionedConvolver.h"

#include <algorithm>
#include <array>
#include <atomic>

// The head size is rounded up to a power of two (100 becomes 128). The partition limit is a power
// of two from the head size up to largestPartition.
PartitionedConvolver::PartitionedConvolver (int headSize, int maxPartitionSize)
    : headSizeSetting (juce::nextPowerOfTwo (juce::jmax (1, headSize))),
      // FFT sizes above 16384 would make the framework's transform allocate its scratch.
      maxPartitionSetting (juce::jlimit (headSizeSetting, largestPartition, juce::nextPowerOfTwo (maxPartitionSize)))
{
    // One counter across all instances, made atomic so instances constructed on different threads
    // still get distinct seeds.
    static std::atomic<int> instances { 0 };
    staggerSeed = instances++;
    // An empty impulse still sets up one channel and a one-tap head, so process has a valid state.
    setImpulse (ImpulseBuffer());
}

// FFT objects are made on first request for an order and then reused. setImpulse asks for them, so
// process does not create them. The order is clamped to the table.
const juce::dsp::FFT& PartitionedConvolver::transform (int order)
{
    auto& slot = transforms[(size_t) juce::jlimit (0, (int) transforms.size() - 1, order)];
    if (slot == nullptr)
        slot = std::make_unique<juce::dsp::FFT> (order);
    return *slot;
}

// Entries exp(-i pi n / blockSize) for n below blockSize: the twiddles of a transform of size 2 *
// blockSize. A slot is rebuilt only when its size differs, and the slot index is log2 of blockSize
// (256 uses slot 8).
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
    // The count is clamped to 1..maxChannels and the length to at least 1, so an impulse with no
    // channels behaves like one silent tap.
    numImpulseChannels = juce::jlimit (1, maxChannels, impulse.getNumChannels());
    impulseLength = impulse.getNumChannels() > 0 ? juce::jmax (1, impulse.getLength()) : 1;
    const auto sourceLength = impulse.getNumChannels() > 0 ? impulse.getLength() : 0;

    // A response shorter than the head fits entirely in it.
    headTaps = juce::jmin (headSizeSetting, impulseLength);
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        head[ch].assign ((size_t) headTaps, 0.0f);
        // Channels beyond the impulse's own keep all-zero taps.
        if (ch < juce::jmin (numImpulseChannels, impulse.getNumChannels()))
            std::copy (impulse.getChannel (ch), impulse.getChannel (ch) + juce::jmin (headTaps, sourceLength), head[ch].begin());
    }

    // Our own copy of the impulse lives in the (possibly shared) filter.
    filter = ConvolutionFilterCache::findOrMake (impulse, numImpulseChannels, impulseLength, headSizeSetting, maxPartitionSetting);

    stages.clear();
    int furthest = headSizeSetting;
    for (const auto& spectra : filter->stages)
    {
        Stage stage;
        stage.blockSize = spectra.blockSize;
        stage.start = spectra.start;
        stage.numPartitions = spectra.numPartitions;
        stage.numBins = spectra.blockSize + 1;
        // The FFT order of twice the block. Up to four decimation levels each halve the
        // sub-transform, which keeps its order at maxSubTransformOrder when four levels are
        // enough.
        const auto order = juce::roundToInt (std::log2 (2 * spectra.blockSize));
        stage.splitLevels = juce::jlimit (0, 4, order - maxSubTransformOrder);
        // subOfResidue is the bit reversal of each residue over splitLevels bits: with two levels,
        // residue 1 (01) maps to sub-transform 2 (10).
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
        // Head chunks the stage may spread its run over before its output is due, at most one
        // block's worth. Example: head 128, block 1024, start 3072 gives min(8, 16) = 8. When
        // start equals the block size the deadline is 0 and a run completes at once.
        stage.deadline = juce::jlimit (0, chunksPerBlock, (spectra.start - spectra.blockSize) / headSizeSetting);
        // The count follows runTask's order: the passes both ways (2 L), the sub-transforms both
        // ways (2 * 2^L), the split, the join and the output (3), plus one multiply per partition.
        stage.numTasks = 2 * stage.splitLevels + 2 * (1 << stage.splitLevels) + 3 + spectra.numPartitions;
        if (stage.deadline > 0)
        {
            // Golden-ratio steps spread the phases of instances made one after the other.
            const auto fraction = std::fmod ((double) staggerSeed * 0.6180339887 + (double) stages.size() * 0.3819660113, 1.0);
            // The phase is a whole number of head chunks, so stage block boundaries still fall on
            // the head's grid.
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

    // The power of two above the furthest output position plus a chunk, so masked slots for
    // pending output never reach a slot still being read. Example: furthest 4096 with head 128
    // gives 8192.
    accumulatorSize = juce::nextPowerOfTwo (furthest + headSizeSetting + 1);
    accumulatorMask = accumulatorSize - 1;

    // Before the first reset, the running buffers stay unallocated; reset sizes them.
    if (running)
        sizeRunningState();
    clearRunningState();
}

void PartitionedConvolver::sizeRunningState()
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        // headTaps - 1 past samples followed by room for one chunk of up to headSize.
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
            // Channels the impulse lacks get empty input rings.
            const auto used = ch < numImpulseChannels ? spectrumSize : 0;
            stage.inputRe[ch].assign (used, 0.0f);
            stage.inputIm[ch].assign (used, 0.0f);
            // Three blocks: two feed a run while input fills the third.
            stage.window[ch].assign ((size_t) (3 * stage.blockSize), 0.0f);
            stage.accRe[ch].assign ((size_t) stage.numBins, 0.0f);
            stage.accIm[ch].assign ((size_t) stage.numBins, 0.0f);
        }
    }
}

// Only the first call allocates; later calls just clear.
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
    // accRe and accIm are not cleared here; multiplyPartition zeroes them on partition 0 of every
    // run.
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
        // The first run reads blocks 0 and 1, with block 0 as silence.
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

    // In chunks that end on the head's grid, where the stages' work is scheduled.
    const auto headLength = headSizeSetting;
    int done = 0;
    while (done < numSamples)
    {
        const auto inBlock = (int) (sampleCount % headLength);
        // Up to the next grid point: with head 128 and sampleCount 300, inBlock is 44 and at most
        // 84 samples go in.
        const auto length = juce::jmin (numSamples - done, headLength - inBlock);

        for (int ch = 0; ch < numChannels; ++ch)
            processChunk (ch, channels[ch] + done, length);

        sampleCount += length;
        done += length;
        // work counts roughly one unit per multiply-add; getWorkStats reports it.
        work += (juce::int64) headTaps * length * numChannels;

        if (sampleCount % headLength == 0)
            scheduleStages (numChannels);
    }
}

void PartitionedConvolver::processChunk (int ch, float* x, int length) noexcept
{
    // The stages hear the input; the output is the head's direct form plus what the stages
    // have added for these samples.
    for (auto& stage : stages)
    {
        // The position within the stage's own block, offset by its phase. The second modulo keeps
        // it non-negative: block 1024, phase 256 and sampleCount 100 give -156 + 1024 = 868.
        const auto inBlockOfStage = (int) (((sampleCount - stage.phase) % stage.blockSize + stage.blockSize) % stage.blockSize);
        std::copy (x, x + length, stage.window[ch].data() + stage.fillingThird * stage.blockSize + inBlockOfStage);
    }

    auto* past = history[ch].data();
    // New samples go right after the kept tail, so past[headTaps - 1 + i] is input i of this
    // chunk.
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
        // Each slot is read once and cleared, so it can take output again one accumulatorSize
        // later.
        const auto slot = (size_t) ((sampleCount + i) & accumulatorMask);
        x[i] = y[i] + acc[slot];
        acc[slot] = 0.0f;
    }

    // Keep the last headTaps - 1 samples for the next chunk.
    std::copy (past + length, past + length + headTaps - 1, past);
}

void PartitionedConvolver::scheduleStages (int numChannels) noexcept
{
    for (auto& stage : stages)
    {
        // This chunk's share of the run in flight, then perhaps a new run.
        if (stage.inFlight)
        {
            ++stage.chunksSinceCompletion;
            // The ceiling of chunksSinceCompletion * numTasks / deadline: with 20 tasks and
            // deadline 8, three chunks in, 8 tasks must be done.
            const auto due =
                stage.deadline <= 0 ? stage.numTasks : (stage.chunksSinceCompletion * stage.numTasks + stage.deadline - 1) / stage.deadline;
            runTasks (stage, juce::jmin (due, stage.numTasks));
        }
        // Tasks for the chunk run before a new block completes, so a run can use a freshly rotated
        // window only after its predecessor has finished.
        if ((sampleCount - stage.phase) % stage.blockSize == 0)
            completeBlock (stage, numChannels);
    }

    // Only chunks that reach the grid are measured here; their work includes the stage tasks just
    // run.
    peakChunkWork = juce::jmax (peakChunkWork, work - workAtChunkStart);
    workAtChunkStart = work;
    ++chunks;
}

// Counts vector capacities, including the filter's samples and spectra in full even when another
// instance shares the filter.
size_t PartitionedConvolver::memoryBytes() const noexcept
{
    const auto floats = [] (const std::vector<float>& v) { return v.capacity() * sizeof (float); };
    size_t bytes = 0;
    for (int ch = 0; ch < maxChannels; ++ch)
        bytes += floats (head[ch]) + floats (history[ch]) + floats (accumulator[ch]);
    bytes += floats (headOutput);
    for (const auto& stage : stages)
    {
        bytes += (stage.packed.capacity() + stage.transformed.capacity()) * sizeof (juce::dsp::Complex<float>);
        for (int ch = 0; ch < maxChannels; ++ch)
            bytes += floats (stage.inputRe[ch]) + floats (stage.inputIm[ch]) + floats (stage.window[ch]) + floats (stage.accRe[ch])
                     + floats (stage.accIm[ch]);
    }
    if (filter != nullptr)
    {
        bytes += floats (filter->samples);
        for (const auto& stage : filter->stages)
            for (int ch = 0; ch < maxChannels; ++ch)
                bytes += floats (stage.re[ch]) + floats (stage.im[ch]);
    }
    return bytes;
}

PartitionedConvolver::WorkStats PartitionedConvolver::getWorkStats() const noexcept
{
    // workAtChunkStart is the total work at the last grid point, so dividing it by chunks gives
    // the average per chunk.
    return { chunks > 0 ? (double) workAtChunkStart / (double) chunks : 0.0, peakChunkWork };
}

int PartitionedConvolver::binPosition (const Stage& stage, int bin) const noexcept
{
    // After the decimation passes, sub-transform j holds the bins congruent to bit-reverse(j)
    // modulo the number of sub-transforms, in order.
    const auto levels = stage.splitLevels;
    const auto count = 1 << levels;
    // Example: block 8, two levels, so four sub-transforms of 4 points. Bin 5 has residue 1, which
    // maps to sub-transform 2, index 1, position 9.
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
    // addToOutput places the result relative to this sample count, however late the run finishes.
    stage.runEnd = sampleCount;
    stage.nextTask = 0;
    stage.chunksSinceCompletion = 0;
    stage.inFlight = true;
    // A zero deadline finishes the whole run within this chunk, before the output is needed.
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
    // A run's tasks in order: the forward decimation passes, the forward sub-transforms, the
    // channels taken apart, one spectral multiply per partition, the output spectra put
    // together, the inverse sub-transforms and passes, and the result added to the output.
    const auto levels = stage.splitLevels;
    const auto subCount = 1 << levels;
    // Task indices map to the pipeline in order; each branch subtracts the size of the groups
    // before it.
    if (task < levels)
    {
        if (task == 0)
            firstForwardPass (stage);
        else
            forwardPass (stage, task);
        return;
    }
    task -= levels;
    if (task < subCount)
    {
        forwardSubTransform (stage, task);
        return;
    }
    task -= subCount;
    if (task == 0)
    {
        separateChannels (stage);
        return;
    }
    task -= 1;
    if (task < stage.numPartitions)
    {
        multiplyPartition (stage, task);
        return;
    }
    task -= stage.numPartitions;
    if (task == 0)
    {
        joinChannels (stage);
        return;
    }
    task -= 1;
    if (task < subCount)
    {
        inverseSubTransform (stage, task);
        return;
    }
    task -= subCount;
    if (task < levels)
    {
        inversePass (stage, levels - 1 - task);
        return;
    }
    addToOutput (stage);
}

juce::dsp::Complex<float> PartitionedConvolver::windowPoint (const Stage& stage, int third, int n) noexcept
{
    // Both channels share one complex transform: left in the real part, right in the imaginary.
    // Point n of the window is its older block for n < size, the newer one after.
    const auto at = (size_t) (stage.runThirds[third] * stage.blockSize + n);
    // A mono run leaves the imaginary part zero.
    return { stage.window[0][at], stage.runChannels > 1 ? stage.window[1][at] : 0.0f };
}

void PartitionedConvolver::firstForwardPass (Stage& stage) noexcept
{
    // Decimation in frequency splits the window into the inputs of two half-size transforms
    // (even and odd bins). This first pass reads the window itself: the packing costs no pass
    // of its own.
    const auto size = stage.blockSize;
    work += 2 * size;
    auto* packed = stage.packed.data();
    for (int n = 0; n < size; ++n)
    {
        const auto a = windowPoint (stage, 0, n), b = windowPoint (stage, 1, n);
        packed[n] = a + b;
        // The twiddle is exp(-2 pi i n / (2 size)), the factor for the odd half of the first
        // split.
        packed[n + size] = (a - b) * stage.twiddles[n];
    }
}

void PartitionedConvolver::forwardPass (Stage& stage, int level) noexcept
{
    const auto fftSize = 2 * stage.blockSize;
    work += fftSize;
    auto* packed = stage.packed.data();
    // Pass `level` works on groups of fftSize >> level. Index n << level picks exp(-2 pi i n /
    // group) from the full-size table.
    const auto group = fftSize >> level, half = group / 2;
    for (int start = 0; start < fftSize; start += group)
        for (int n = 0; n < half; ++n)
        {
            const auto a = packed[start + n], b = packed[start + n + half];
            packed[start + n] = a + b;
            packed[start + n + half] = (a - b) * stage.twiddles[n << level];
        }
}

void PartitionedConvolver::forwardSubTransform (Stage& stage, int index) noexcept
{
    const auto size = stage.blockSize;
    const auto subSize = 2 * size >> stage.splitLevels;
    work += (juce::int64) subSize * (juce::int64) std::log2 (subSize);
    auto* packed = stage.packed.data();
    // With no split levels there is no first pass, so the window is packed here.
    if (stage.splitLevels == 0) // one transform of the whole window
    {
        work += 2 * size;
        for (int n = 0; n < size; ++n)
        {
            packed[n] = windowPoint (stage, 0, n);
            packed[n + size] = windowPoint (stage, 1, n);
        }
    }
    // The sub-transform reads its segment of packed and writes the same segment of transformed, in
    // decimated bin order.
    stage.fft->perform (packed + index * subSize, stage.transformed.data() + index * subSize, false);
}

void PartitionedConvolver::separateChannels (Stage& stage) noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const auto bins = stage.numBins;
    const auto fftSize = 2 * stage.blockSize;
    const auto* spectrum = stage.transformed.data();
    work += (juce::int64) bins * stage.runChannels;
    // Left: (Z[k] + conj Z[N-k]) / 2; right: (Z[k] - conj Z[N-k]) / 2i.
    for (int ch = 0; ch < stage.runChannels; ++ch)
    {
        auto* xRe = stage.inputRe[ch].data() + stage.ringPosition * bins;
        auto* xIm = stage.inputIm[ch].data() + stage.ringPosition * bins;
        for (int b = 0; b < bins; ++b)
        {
            const auto z = spectrum[binPosition (stage, b)];
            // Bin N - k, masked so that bin 0 is its own mirror.
            const auto mirror = std::conj (spectrum[binPosition (stage, (fftSize - b) & (fftSize - 1))]);
            const auto x = ch == 0 ? 0.5f * (z + mirror) : Complex (0.0f, -0.5f) * (z - mirror);
            xRe[b] = x.real();
            xIm[b] = x.imag();
        }
    }
}

void PartitionedConvolver::multiplyPartition (Stage& stage, int p) noexcept
{
    // Partition p meets the input spectrum of p blocks ago.
    const auto bins = stage.numBins;
    work += (juce::int64) bins * stage.runChannels;
    // ringPosition holds the newest input spectrum; p blocks back wraps around: 4 partitions,
    // position 1, p 3 gives slot 2.
    auto slot = stage.ringPosition - p;
    if (slot < 0)
        slot += stage.numPartitions;
    for (int ch = 0; ch < stage.runChannels; ++ch)
    {
        auto* accRe = stage.accRe[ch].data();
        auto* accIm = stage.accIm[ch].data();
        // Partitions run from 0 upward, so partition 0 starts each run's sums.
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
}

void PartitionedConvolver::joinChannels (Stage& stage) noexcept
{
    // Back in one transform: W = L + i R over the full, Hermitian-completed spectra, laid out
    // as the sub-transforms want them.
    using Complex = juce::dsp::Complex<float>;
    const auto size = stage.blockSize, bins = stage.numBins, fftSize = 2 * size;
    const auto stereo = stage.runChannels > 1;
    work += bins;
    auto* packed = stage.packed.data();
    const auto* lRe = stage.accRe[0].data();
    const auto* lIm = stage.accIm[0].data();
    const auto* rRe = stage.accRe[stereo ? 1 : 0].data();
    const auto* rIm = stage.accIm[stereo ? 1 : 0].data();
    // In a mono run the second channel's sums would repeat the first; scaling them by 0 leaves the
    // imaginary output empty.
    const auto rightScale = stereo ? 1.0f : 0.0f;
    for (int b = 0; b < bins; ++b)
    {
        const Complex left (lRe[b], lIm[b]), right (rightScale * rRe[b], rightScale * rIm[b]);
        packed[binPosition (stage, b)] = left + Complex (0.0f, 1.0f) * right;
        // Bins 0 and size are their own mirrors; the rest also fill the negative frequencies so
        // the inverse yields L in the real part and R in the imaginary part.
        if (b > 0 && b < size)
            packed[binPosition (stage, fftSize - b)] = std::conj (left) + Complex (0.0f, 1.0f) * std::conj (right);
    }
}

void PartitionedConvolver::inverseSubTransform (Stage& stage, int index) noexcept
{
    const auto subSize = 2 * stage.blockSize >> stage.splitLevels;
    work += (juce::int64) subSize * (juce::int64) std::log2 (subSize);
    stage.fft->perform (stage.packed.data() + index * subSize, stage.transformed.data() + index * subSize, true);
}

void PartitionedConvolver::inversePass (Stage& stage, int level) noexcept
{
    // Smallest groups first: y[n] = (a + w b) / 2, y[n + half] = (a - w b) / 2 with
    // w = exp(2 pi i n / group); the sub-transforms already scaled by their own size.
    const auto fftSize = 2 * stage.blockSize;
    work += fftSize;
    auto* spectrum = stage.transformed.data();
    const auto group = fftSize >> level, half = group / 2;
    for (int start = 0; start < fftSize; start += group)
        for (int n = 0; n < half; ++n)
        {
            const auto a = spectrum[start + n], b = spectrum[start + n + half] * std::conj (stage.twiddles[n << level]);
            // Halving at each of the split levels completes the 1 / N scaling the smaller
            // sub-transforms leave.
            spectrum[start + n] = 0.5f * (a + b);
            spectrum[start + n + half] = 0.5f * (a - b);
        }
}

void PartitionedConvolver::addToOutput (Stage& stage) noexcept
{
    // The block that completed at runEnd began at runEnd - size; its output lands start taps later.
    const auto size = stage.blockSize;
    // Example: block 1024, start 2048, runEnd 4096 puts the first sample at 5120.
    const auto first = stage.runEnd - size + stage.start;
    const auto* spectrum = stage.transformed.data();
    work += (juce::int64) size * stage.runChannels;
    for (int ch = 0; ch < stage.runChannels; ++ch)
    {
        auto* acc = accumulator[ch].data();
        for (int i = 0; i < size; ++i)
        {
            // The window held two blocks; only the second half of the circular result is free of
            // wrap-around.
            const auto y = spectrum[size + i];
            acc[(size_t) ((first + i) & accumulatorMask)] += ch == 0 ? y.real() : y.imag();
        }
    }

    // Advanced after output, so the next run's spectrum goes into the following ring slot.
    if (++stage.ringPosition >= stage.numPartitions)
        stage.ringPosition = 0;
}

// Reference convolution summed in double. k keeps both indices in range: numInput 4, numTaps 3 and
// n 5 sum only k = 2.
float PartitionedConvolver::directSample (const float* x, int numInput, const float* h, int numTaps, int n)
{
    double sum = 0.0;
    for (int k = juce::jmax (0, n - numInput + 1); k <= juce::jmin (n, numTaps - 1); ++k)
        sum += (double) h[k] * (double) x[n - k];
    return (float) sum;
}

void PartitionedConvolver::convolveDirect (const float* x, int numInput, const float* h, int numTaps, float* out, int numOutput)
{
    // Outputs past numInput + numTaps - 1 come out as 0.
    for (int n = 0; n < numOutput; ++n)
        out[n] = directSample (x, numInput, h, numTaps, n);
}

// Copies the input into wet and convolves it there in place. Returns the number of channels
// processed, or 0 when there is nothing to do or wet is too short.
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
