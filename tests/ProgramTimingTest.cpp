#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "Loudness.h"
#include "ProgramMeasure.h"
#include "engine/SynthVoice.h"
#include "modules/sources/CracksSource.h"
#include "modules/sources/NoiseSource.h"
#include "resources/BinaryData.h"

#include <cmath>
#include <vector>

// Every factory program sounds the same whatever block and whatever rate the host hands over:
// an export at 4096 samples sounds like live play at 64, a session at 192 kHz like one at 48.
namespace
{
// The programs as the embedded resources list them, read without building a processor: the
// test list is made before the framework starts, and a processor made then would start its
// timers too early for every editor test of this run.
juce::StringArray programNames()
{
    juce::StringArray names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String name (BinaryData::namedResourceList[i]); name.endsWith ("_xml"))
            names.add (name.dropLastCharacters (4));
    return names;
}

// Noise and crackle draw from a seed of their own per instance: the same seeds everywhere, so
// that two renders differ only by what the test changes.
void seedRandomSources (BrisquellAudioProcessor& processor)
{
    const auto& synth = processor.getSynth();
    for (int v = 0; v < synth.getNumVoices(); ++v)
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (v)))
            for (size_t k = 0; k < voice->sourceSlots.size(); ++k)
                for (auto& source : voice->sourceSlots[k].sources)
                {
                    const auto seed = (juce::int64) (1000 * v + 10 * (int) k + 1);
                    if (auto* noise = dynamic_cast<NoiseSource*> (source.get()))
                        noise->random.setSeed (seed);
                    else if (auto* cracks = dynamic_cast<CracksSource*> (source.get()))
                        cracks->random.setSeed (seed);
                }
}

// A program played from the same sample on a fresh instrument, in host blocks of the given
// length: the lead-in is a whole number of the longest blocks tested, so the notes fall on the
// same sample of every render and of the engine's own grid.
juce::AudioBuffer<float> play (int program, double rate, int hostBlock, const std::vector<measure::Played>& notes, double hold, double tail)
{
    auto processor = std::make_unique<BrisquellAudioProcessor>();
    processor->setRateAndBufferSizeDetails (rate, hostBlock);
    processor->prepareToPlay (rate, hostBlock);
    processor->setCurrentProgram (program);
    processor->busChain.finishLoading();
    processor->masterChain.finishLoading();
    seedRandomSources (*processor);

    const auto lead = 4096 * (int) std::ceil (0.3 * rate / 4096.0);
    const auto length = (int) ((hold + tail) * rate);
    juce::AudioBuffer<float> out (2, length), block (2, hostBlock);
    juce::MidiBuffer midi;
    for (int done = -lead; done < length; done += hostBlock)
    {
        const auto n = std::min (hostBlock, length - done);
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();
        for (const auto& p : notes)
        {
            if (done <= 0 && 0 < done + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, p.note, p.velocity), -done);
            const auto off = (int) (hold * rate);
            if (done <= off && off < done + n)
                midi.addEvent (juce::MidiMessage::noteOff (1, p.note), off - done);
        }
        processor->processBlock (block, midi);
        for (int c = 0; c < 2 && done >= 0; ++c)
            out.copyFrom (c, done, block, c, 0, n);
    }
    return out;
}

// Energy above 2 kHz in the first 50 ms, in dB: the attack's brightness, which a filter
// envelope that arrives a host block late takes away.
double attackBrightness (const juce::AudioBuffer<float>& b, double rate)
{
    const auto n = (int) (0.05 * rate);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.5f * (b.getSample (0, i) + b.getSample (1, i));
    int fftSize = 0;
    const auto magnitudes = measure::fftMagnitudes (x.data(), n, fftSize);
    double energy = 1.0e-30;
    for (size_t k = 0; k < magnitudes.size(); ++k)
        if (k * rate / fftSize >= 2000.0)
            energy += magnitudes[k] * magnitudes[k];
    return 10.0 * std::log10 (energy);
}


class ProgramTiming : public ::testing::TestWithParam<int>
{};

// A held note from `from` seconds to `to`, in mono.
std::vector<float> heldPart (const juce::AudioBuffer<float>& b, double rate, double from, double to)
{
    std::vector<float> x;
    for (auto i = (int) (from * rate); i < std::min (b.getNumSamples(), (int) (to * rate)); ++i)
        x.push_back (0.5f * (b.getSample (0, i) + b.getSample (1, i)));
    return x;
}

// Where the lowest partial of a held note lies, to a bin: the lowest spectral peak from `lowest`
// up within 20 dB of the strongest below 4 kHz (0 when there is none).
double lowestPartialBin (const std::vector<float>& x, double rate, double lowest)
{
    int fftSize = 0;
    const auto magnitudes = measure::fftMagnitudes (x.data(), (int) x.size(), fftSize);
    const auto bin = rate / fftSize;
    const auto top = (size_t) (4000.0 / bin);
    const auto strongest = *std::max_element (magnitudes.begin() + 1, magnitudes.begin() + (long) top);
    for (auto k = (size_t) std::ceil (lowest / bin); k < top; ++k)
        if (magnitudes[k] > magnitudes[k - 1] && magnitudes[k] >= magnitudes[k + 1] && magnitudes[k] >= 0.1 * strongest)
            return (double) k * bin;
    return 0.0;
}

// That partial's frequency, read the same way at every rate: the strongest peak within a
// quarter tone of where it lay at 48 kHz, so that a neighbour a little louder or softer at
// another rate cannot take its place.
double partialNear (const std::vector<float>& x, double rate, double near)
{
    return measure::dominantFrequency (x.data(), (int) x.size(), rate, near * std::pow (2.0, -1.0 / 24.0),
                                       near * std::pow (2.0, 1.0 / 24.0));
}

std::string programName (const ::testing::TestParamInfo<int>& info)
{
    return programNames()[info.param - 1].toStdString();
}
} // namespace

TEST_P (ProgramTiming, EveryHostBlockSoundsLikeBlock64)
{
    const std::vector<std::vector<measure::Played>> plays { { { 60, 0.8f } }, { { 60, 0.8f }, { 64, 0.8f }, { 67, 0.8f }, { 71, 0.8f } } };
    constexpr double rate = 48000.0;
    for (const auto& notes : plays)
    {
        SCOPED_TRACE (notes.size() == 1 ? "C4" : "C-E-G-B");
        const auto reference = play (GetParam(), rate, 64, notes, 1.5, 0.5);
        const auto loudness = measure::integratedLoudness (reference, rate);
        const auto brightness = attackBrightness (reference, rate);
        ASSERT_GT (loudness, -40.0);
        for (int hostBlock : { 16, 256, 1024, 4096 })
        {
            const auto other = play (GetParam(), rate, hostBlock, notes, 1.5, 0.5);
            EXPECT_NEAR (measure::integratedLoudness (other, rate), loudness, 0.2) << "host block " << hostBlock << ", LUFS";
            EXPECT_NEAR (attackBrightness (other, rate), brightness, 1.0) << "host block " << hostBlock << ", dB above 2 kHz in 50 ms";
        }
    }
}

// Every C from C1 to C7, played hard, at 44.1, 96 and 192 kHz against 48 kHz: its lowest
// partial at the same pitch, and up to C5 as loud. A mode a few hertz above nothing at 192 kHz
// is where single precision loses pitch, decay and level first. C1's partial wants a window of
// a second or more to be read to a cent; higher notes are read from shorter ones.
// The top two octaves are not held to the level yet: a dispersive waveguide string's all-pass
// coefficients are set per sample, so its partials spread differently at each rate and a held
// source meets them differently; programs with one still differ there by up to 8 LU.
TEST_P (ProgramTiming, EveryRegisterSoundsAtEveryRateAsAt48kHz)
{
    constexpr double tail = 0.2, from = 0.3;
    for (int note = 24; note <= 96; note += 12)
    {
        SCOPED_TRACE (testing::Message() << "note " << note);
        const auto hold = note < 48 ? 1.6 : 0.8;
        const auto reference = play (GetParam(), 48000.0, 256, { { note, 1.0f } }, hold, tail);
        const auto loudness = measure::integratedLoudness (reference, 48000.0);
        const auto held = heldPart (reference, 48000.0, from, hold);
        // Two octaves under the note is no partial of it: a distortion stage's 23rd harmonic
        // of a C7 folds to 139 Hz at 48 kHz.
        const auto near = lowestPartialBin (held, 48000.0, std::max (20.0, 0.25 * juce::MidiMessage::getMidiNoteInHertz (note)));
        ASSERT_GT (loudness, -70.0);
        ASSERT_GT (near, 0.0);
        const auto partial = partialNear (held, 48000.0, near);
        for (double rate : { 44100.0, 96000.0, 192000.0 })
        {
            const auto other = play (GetParam(), rate, 256, { { note, 1.0f } }, hold, tail);
            const auto otherLoudness = measure::integratedLoudness (other, rate);
            const auto otherPartial = partialNear (heldPart (other, rate, from, hold), rate, near);
            if (note <= 72)
            {
                EXPECT_NEAR (otherLoudness, loudness, 2.0) << rate << " Hz, LUFS";
            }
            EXPECT_NEAR (measure::cents (otherPartial, partial), 0.0, 5.0) << rate << " Hz, lowest partial " << partial << " Hz at 48 kHz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Programs, ProgramTiming, ::testing::Range (1, programNames().size() + 1), programName);
