#pragma once

#include "effects/ImpulseBuffer.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// The transformed partitions of one impulse response, as a partitioned convolver reads them:
// after a direct-form head of `headSize` taps, stages of uniform partitions whose block size
// grows x4 (while that saves work) up to `maxPartition`, each partition's spectrum split into
// real and imaginary parts.
struct ConvolutionFilter
{
    static constexpr int maxChannels = 2;

    struct Stage
    {
        int blockSize = 0, start = 0, numPartitions = 0;
        std::vector<float> re[maxChannels], im[maxChannels]; // numPartitions x (blockSize + 1) bins
    };

    int headSize = 0, maxPartition = 0, numChannels = 0, length = 0;
    std::vector<float> samples; // the impulse, channel after channel: identifies the filter
    std::vector<Stage> stages;
};

// Filters shared by every convolver that installs the same impulse with the same settings:
// every reverb and cabinet starts on the same responses, and one filter saves both the
// transforms and their memory. Beside ImpulseResponseCache, which shares the decoded
// responses these are made from.
class ConvolutionFilterCache
{
public:
    using Filter = std::shared_ptr<const ConvolutionFilter>;

    // The filter of the impulse's first numChannels channels, zero-padded to length (absent
    // channels silent): one made before for the same samples and settings while it lives, or
    // a new one. Thread-safe; transforms outside the cache's lock, so one thread's new response
    // never waits for another's. Allocates: never on the audio thread.
    static Filter findOrMake (const ImpulseBuffer& impulse, int numChannels, int length, int headSize, int maxPartition);

private:
    static ConvolutionFilterCache& instance();

    Filter find (const ImpulseBuffer& impulse, int numChannels, int length, int headSize, int maxPartition);
    void remember (const Filter& filter);

    static Filter make (const ImpulseBuffer& impulse, int numChannels, int length, int headSize, int maxPartition);
    static std::vector<ConvolutionFilter::Stage> planStages (int length, int headSize, int maxPartition);
    static void transformPartitions (ConvolutionFilter::Stage& stage, const ConvolutionFilter& filter);

    std::mutex mutex;
    std::vector<std::weak_ptr<const ConvolutionFilter>> known;
    // Instances built one after the other for the same response: the latest filters stay alive
    // a while so the next instance still finds them.
    std::deque<Filter> recent;
};
