#include "effects/ConvolutionFilterCache.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

ConvolutionFilterCache& ConvolutionFilterCache::instance()
{
    // Never destroyed: the load thread may still be building while the program's statics go.
    static auto* cache = new ConvolutionFilterCache();
    return *cache;
}

ConvolutionFilterCache::Filter ConvolutionFilterCache::findOrMake (const ImpulseBuffer& impulse, int numChannels, int length, int headSize,
                                                                   int maxPartition)
{
    auto& cache = instance();
    if (auto existing = cache.find (impulse, numChannels, length, headSize, maxPartition))
        return existing;
    auto made = make (impulse, numChannels, length, headSize, maxPartition);
    cache.remember (made);
    return made;
}

ConvolutionFilterCache::Filter ConvolutionFilterCache::find (const ImpulseBuffer& impulse, int numChannels, int length, int headSize,
                                                             int maxPartition)
{
    // Channel c of the impulse as installed: zero-padded to `length`, absent channels silent.
    const auto sourceLength = impulse.getNumChannels() > 0 ? juce::jmin (length, impulse.getLength()) : 0;
    auto sameChannel = [&] (const ConvolutionFilter& existing, int ch) {
        const auto* stored = existing.samples.data() + (size_t) ch * (size_t) length;
        const auto available = ch < impulse.getNumChannels() ? sourceLength : 0;
        if (available > 0 && std::memcmp (stored, impulse.getChannel (ch), sizeof (float) * (size_t) available) != 0)
            return false;
        return std::all_of (stored + available, stored + length, [] (float x) { return x == 0.0f; });
    };

    const std::lock_guard<std::mutex> lock (mutex);
    known.erase (std::remove_if (known.begin(), known.end(), [] (const auto& w) { return w.expired(); }), known.end());
    for (const auto& weak : known)
        if (auto existing = weak.lock())
            if (existing->numChannels == numChannels && existing->length == length && existing->headSize == headSize
                && existing->maxPartition == maxPartition && sameChannel (*existing, 0) && (numChannels < 2 || sameChannel (*existing, 1)))
                return existing;
    return nullptr;
}

void ConvolutionFilterCache::remember (const Filter& filter)
{
    const std::lock_guard<std::mutex> lock (mutex);
    known.push_back (filter);
    recent.push_back (filter);
    if (recent.size() > 4)
        recent.pop_front();
}

ConvolutionFilterCache::Filter ConvolutionFilterCache::make (const ImpulseBuffer& impulse, int numChannels, int length, int headSize,
                                                             int maxPartition)
{
    auto made = std::make_shared<ConvolutionFilter>();
    made->headSize = headSize;
    made->maxPartition = maxPartition;
    made->numChannels = numChannels;
    made->length = length;

    const auto sourceLength = impulse.getNumChannels() > 0 ? juce::jmin (length, impulse.getLength()) : 0;
    made->samples.assign ((size_t) (numChannels * length), 0.0f);
    for (int ch = 0; ch < juce::jmin (numChannels, impulse.getNumChannels()); ++ch)
        std::copy (impulse.getChannel (ch), impulse.getChannel (ch) + sourceLength, made->samples.begin() + (ptrdiff_t) ch * length);

    made->stages = planStages (length, headSize, maxPartition);
    for (auto& stage : made->stages)
        transformPartitions (stage, *made);
    return made;
}

std::vector<ConvolutionFilter::Stage> ConvolutionFilterCache::planStages (int length, int headSize, int maxPartition)
{
    // Block sizes grow x4 up to maxPartition; the first stage (the head's size) starts right
    // after the head, every later one at a tap offset of at least twice its size.
    std::vector<ConvolutionFilter::Stage> stages;
    int start = headSize, blockSize = headSize;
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

        ConvolutionFilter::Stage stage;
        stage.blockSize = blockSize;
        stage.start = start;
        stage.numPartitions = count;
        stages.push_back (std::move (stage));
        start += count * blockSize;
        blockSize = nextSize;
    }
    return stages;
}

void ConvolutionFilterCache::transformPartitions (ConvolutionFilter::Stage& stage, const ConvolutionFilter& filter)
{
    // Each partition zero-padded to twice the block size, as overlap-save wants it.
    const auto blockSize = stage.blockSize, count = stage.numPartitions, length = filter.length;
    const auto bins = blockSize + 1;
    const juce::dsp::FFT fft (juce::roundToInt (std::log2 (2 * blockSize)));
    std::vector<float> work ((size_t) (4 * blockSize));

    for (int ch = 0; ch < ConvolutionFilter::maxChannels; ++ch)
    {
        stage.re[ch].assign ((size_t) (count * bins), 0.0f);
        stage.im[ch].assign ((size_t) (count * bins), 0.0f);
        if (ch >= filter.numChannels)
            continue;

        const auto* taps = filter.samples.data() + (size_t) ch * (size_t) length;
        for (int p = 0; p < count; ++p)
        {
            std::fill (work.begin(), work.end(), 0.0f);
            const auto first = stage.start + p * blockSize;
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
}
