#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "EffectHost.h"
#include "Renderer.h"
#include "ScratchDirectory.h"
#include "effects/ImpulseResponseLoader.h"
#include "modules/sources/CracksSource.h"

#include <cmath>
#include <utility>
#include <vector>

// A project at any host rate sounds like the same project at 48 kHz: each resonator type and
// each effect type, played with a short fixed patch, keeps its level and its pitch.
namespace
{
struct Patch
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    bool pitched = true;
};

constexpr int note = 57; // 220 Hz: low enough for the waveguide's shortest loop at 22.05 kHz
constexpr double heldSeconds = 0.9, measureFrom = 0.1;

struct Heard
{
    double levelDb, pitch;
};

Heard play (const Patch& patch, double rate)
{
    constexpr int block = 512;
    test::Renderer r (rate, block);
    r.set ("src0_type", 1);           // Wavetable
    r.set ("src0_Wavetable_wave", 2); // Saw
    r.set ("src0_Wavetable_attack", 0.0f);
    r.set ("src0_Wavetable_release", 0.1f);
    r.set ("res0_type", 0); // Passthrough
    r.set ("mtx_g_0_0", 1.0f);
    for (const auto& [id, value] : patch.settings)
        r.set (id, value);
    r.prepare (rate, block); // the voices copy their parameters when prepared

    // One block asks for the responses; the rest of the note hears them installed.
    r.render (block);
    r.processor.masterChain.finishLoading();

    const auto held = (int) (heldSeconds * rate), from = (int) (measureFrom * rate);
    r.noteOn (r.position, note);
    const auto out = r.render (held);
    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        energy += std::pow (measure::rms (out.getReadPointer (ch, from), held - from), 2.0);
    return { juce::Decibels::gainToDecibels (std::sqrt (energy / 2.0), -200.0),
             measure::dominantFrequency (out.getReadPointer (0, from), held - from, rate, 50.0, 2000.0) };
}
} // namespace

TEST (SampleRates, EveryResonatorAndEffectKeepsItsLevelAndPitch)
{
    const std::vector<Patch> patches {
        { "Passthrough", {} },
        { "Noise", { { "src0_type", 2 }, { "src0_Noise_attack", 0.0f }, { "src0_Noise_cutoff", 2000.0f } }, false },
        { "Waveguide", { { "res0_type", 2 } } },
        { "Plate", { { "res0_type", 3 } } },
        { "Membrane", { { "res0_type", 4 } } },
        { "Beam / String", { { "res0_type", 5 } } },
        { "Delay", { { "master_fx0_type", 1 } } },
        { "Tube", { { "master_fx0_type", 2 }, { "master_fx0_Tube_Tube_On", 1 }, { "master_fx0_Tube_Tube_Drive", 20 } } },
        { "EQ",
          { { "master_fx0_type", 3 },
            { "master_fx0_EQ_EQ_On", 1 },
            { "master_fx0_EQ_EQ_B1_Gain", 12 },
            { "master_fx0_EQ_EQ_HS_Gain", -12 } } },
        { "Oct", { { "master_fx0_type", 4 }, { "master_fx0_Oct_Oct_Oct2", 0 } } },
        { "Comp",
          { { "master_fx0_type", 5 },
            { "master_fx0_Comp_Comp_On", 1 },
            { "master_fx0_Comp_Comp_Thresh", -24 },
            { "master_fx0_Comp_Comp_Ratio", 4 } } },
        { "Limit", { { "master_fx0_type", 6 }, { "master_fx0_Limit_Lim_On", 1 }, { "master_fx0_Limit_Lim_Drive", 12 } } },
        { "Transient",
          { { "master_fx0_type", 7 },
            { "master_fx0_Transient_Trans_On", 1 },
            { "master_fx0_Transient_Trans_Attack", 80 },
            { "master_fx0_Transient_Trans_Sustain", -50 } } },
        // Left and right: a response recorded at 44.1 kHz and one at 48 kHz.
        { "Cab", { { "master_fx0_type", 8 } } },
        // The first room is recorded at 96 kHz, the fourth at 48 kHz.
        { "Reverb (96 kHz room)", { { "master_fx0_type", 9 } } },
        { "Reverb (48 kHz room)", { { "master_fx0_type", 9 }, { "master_fx0_Reverb_Rev_IR", 4 } } },
    };
    const double rates[] = { 22050.0, 44100.0, 96000.0, 192000.0 };

    for (const auto& patch : patches)
    {
        const auto reference = play (patch, 48000.0);
        ASSERT_GT (reference.levelDb, -40.0) << patch.name;
        for (const auto rate : rates)
        {
            const auto heard = play (patch, rate);
            EXPECT_NEAR (heard.levelDb - reference.levelDb, 0.0, 1.0) << patch.name << " at " << rate << " Hz";
            if (patch.pitched)
                EXPECT_NEAR (measure::cents (heard.pitch, reference.pitch), 0.0, 5.0)
                    << patch.name << " at " << rate << " Hz: " << heard.pitch << " Hz against " << reference.pitch;
        }
    }
}

namespace
{
// |sum of h[n] e^(-i w n)|: the gain a response gives a sine of that frequency.
double gainAt (const juce::AudioBuffer<float>& response, double rate, double frequency)
{
    double re = 0.0, im = 0.0;
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    for (int n = 0; n < response.getNumSamples(); ++n)
    {
        re += response.getSample (0, n) * std::cos (w * n);
        im -= response.getSample (0, n) * std::sin (w * n);
    }
    return std::sqrt (re * re + im * im);
}
} // namespace

TEST (SampleRates, AUsersResponseKeepsItsGainAtAnyFileAndEngineRate)
{
    // The same smooth decay written at each file rate, so every file filters alike at its own
    // rate; brought to the engine's rate it must still do so.
    test::ScratchDirectory scratch ("rates");
    const std::pair<double, double> cases[] = { { 8000, 48000 }, { 22050, 44100 }, { 96000, 48000 }, { 384000, 48000 }, { 44100, 192000 } };
    for (const auto& [fileRate, engineRate] : cases)
    {
        const auto frames = (int) (0.3 * fileRate);
        juce::AudioBuffer<float> decay (1, frames);
        for (int n = 0; n < frames; ++n)
            decay.setSample (0, n, (float) (0.5 * 48000.0 / fileRate * std::exp (-n / (0.03 * fileRate))));
        const auto file = scratch.folder.getChildFile ("decay-" + juce::String ((int) fileRate) + ".wav");
        ASSERT_TRUE (writeWavFile (file, decay, fileRate, 32));

        auto reader = ImpulseResponseLoader::openExternal (file.getFullPathName());
        ASSERT_NE (reader, nullptr) << fileRate;
        const auto decoded = ImpulseResponseLoader::decode (*reader, engineRate);
        for (const auto frequency : { 0.0, 100.0, 1000.0 })
            EXPECT_NEAR (juce::Decibels::gainToDecibels (gainAt (decoded, engineRate, frequency) / gainAt (decay, fileRate, frequency)),
                         0.0, 0.25)
                << fileRate << " Hz into " << engineRate << " Hz, at " << frequency << " Hz";
    }
}

// A click is one sample at any rate; what a listener hears of it is the band it carries, here
// the mean square of what passes a 1 kHz low-pass, over a minute of clicks.
TEST (SampleRates, CracksCarryTheSameAudibleLevelAtEveryRate)
{
    const auto audiblePower = [] (double rate) {
        CracksSource cracks;
        cracks.prepare ({ rate, 4096, 1 });
        cracks.density = 5000;
        cracks.random.setSeed (0x5eed);
        juce::dsp::IIR::Filter<float> lowPass (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 1000.0));
        juce::AudioBuffer<float> block (1, 4096);
        double energy = 0.0;
        const auto total = (int) (60.0 * rate);
        for (int done = 0; done < total; done += 4096)
        {
            const auto n = std::min (4096, total - done);
            cracks.renderSource (block, 0, n);
            for (int i = 0; i < n; ++i)
                energy += std::pow (lowPass.processSample (block.getSample (0, i)), 2.0);
        }
        return energy / total;
    };
    const auto reference = audiblePower (48000.0);
    ASSERT_GT (reference, 0.0);
    for (const auto rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (10.0 * std::log10 (audiblePower (rate) / reference), 0.0, 1.0) << rate << " Hz";
}
