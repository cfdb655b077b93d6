#pragma once

#include "core/WatchedParameter.h"
#include "effects/Effect.h"

#include <array>
#include <vector>

// Five biquad bands in series on every channel, then a post gain.
class Equalizer
{
public:
    struct BandConfig
    {
        const char* name;
        float minFrequency;
        float maxFrequency;
        float defaultFrequency;
        int defaultType;
    };

    enum FilterType { lowPass = 0, highPass, peak, lowShelf, highShelf };

    // Keys of the parameter tables, in declaration order: the effect's own two, then
    // every band's four under the band's prefix ("EQ_LS_Type").
    struct Params
    {
        enum : int { on, postGain, count };
    };
    struct BandParams
    {
        enum : int { type, frequency, q, gain, count };
    };

    static constexpr int numBands = 5;
    static constexpr int maxChannels = 4;

    Equalizer();

    static const BandConfig& getBandConfig (int band);

    // A band's cookbook biquad, normalised by a0, with no limit on frequency or Q; an unknown
    // type is the identity. The band applies its limits first; the editor's graph draws with it.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    static Biquad cookbook (int type, double frequency, double q, double gainDb, double sampleRate);
    static void addParameters (ParameterList& parameters, const juce::String& prefix);

    void prepare (double newSampleRate, int numChannels, int maximumBlockSize);
    void assignParameters (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
    void checkParameters();
    void process (juce::AudioBuffer<float>& buffer);
    // Drops what is still sounding (a program change), without allocating.
    void reset() noexcept;
    void updateCoefficients();

    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    const Coefficients& getCoefficients (int band) const noexcept { return coefficients[(size_t) band]; }

private:
    struct Band
    {
        int type;
        float frequency;
        float q;
        float gainDb;
    };

    struct BandState
    {
        float z1 = 0.0f, z2 = 0.0f;
    };

    using ChannelState = std::array<BandState, numBands>;

    // Every channel runs the same coefficients, so they are kept once.
    std::array<Coefficients, numBands> coefficients;
    std::vector<ChannelState> channelStates;
    double sampleRate = 44100.0;
    bool enabled = true;
    float postGain = 1.0f;
    std::array<Band, numBands> bands;

    std::array<WatchedParameter, Params::count> parameters;
    std::array<std::array<WatchedParameter, BandParams::count>, numBands> bandParameters;
};
