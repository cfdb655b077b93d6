#include <gtest/gtest.h>

#include "AudioMeasure.h"
#include "ProgramMeasure.h"
#include "Renderer.h"
#include "resources/BinaryData.h"

#include <map>

// The factory sounds, played as a first-time player would meet them: chosen as a program on a
// running instrument, then played across the keyboard.
namespace
{
constexpr double soundRate = 48000.0;
constexpr int soundBlock = 256;

struct Sound
{
    const char* name;
    bool pitched;      // the strongest low partial follows the keyboard, the fundamental holds its own
    bool speaksAtOnce; // audible within 50 ms of the first note-on
    double tail;       // seconds after the last release until it is silent
    bool struck;       // struck or plucked: the key's speed must be heard
};

// In program order. The pads that leave velocity alone say so in their descriptions.
const Sound sounds[] = {
    { "AlienChurch", true, false, 7.5, false },     { "BowedGlass", true, false, 3.5, false },
    { "CaveStrings", true, false, 3.5, false },     { "CouncilsPiano", true, true, 1.5, true },
    { "DistordedBass", true, true, 1.5, false },    { "FeedbackHarp", true, true, 5.0, true },
    { "IsThisTB", true, true, 3.0, false },         { "IsThisTBThroughPlates", true, true, 3.5, true },
    { "JudgementAwaits", true, false, 8.0, false }, { "OldResonances", true, true, 3.0, false },
    { "PreparedPiano", true, true, 3.0, true },     { "RythmicBow", true, false, 4.5, false },
    { "SensitiveSkin", true, true, 2.0, true },     { "Sharp", true, true, 2.0, false },
    { "ShockingPluck", true, true, 2.5, true },     { "Slappy", true, true, 1.0, true },
    { "SurroundedByBells", true, true, 7.0, true }, { "XyloStyle", true, true, 2.0, true },
};

struct Note
{
    double on, off;
    int note;
    float velocity;
};

// Three octaves, held and released, loud and soft.
const std::vector<Note> phrase { { 0.0, 0.6, 48, 1.0f }, { 0.7, 1.2, 60, 0.45f }, { 1.3, 2.1, 72, 0.95f }, { 1.3, 2.1, 67, 0.4f } };
constexpr double phraseEnd = 2.1;
// Time for the program's effects to settle before the first note.
constexpr double leadIn = 0.5;

std::unique_ptr<test::Renderer> withProgram (int program)
{
    auto r = std::make_unique<test::Renderer> (soundRate, soundBlock);
    r->processor.setCurrentProgram (program);
    r->render (soundBlock);
    // Rooms and cabinets are built on their own thread: hear the program's at once.
    r->processor.busChain.finishLoading();
    r->processor.masterChain.finishLoading();
    r->render ((int) (leadIn * soundRate));
    return r;
}

void schedule (test::Renderer& r, const std::vector<Note>& notes)
{
    for (const auto& n : notes)
    {
        r.noteOn (r.position + (juce::int64) (n.on * soundRate), n.note, n.velocity);
        r.noteOff (r.position + (juce::int64) (n.off * soundRate), n.note);
    }
}

std::vector<float> mono (const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    std::vector<float> x;
    for (int i = from; i < to; ++i)
        x.push_back (0.5f * (b.getSample (0, i) + b.getSample (1, i)));
    return x;
}

double peakOf (const juce::AudioBuffer<float>& b, int from, int to)
{
    return std::max (measure::peak (b.getReadPointer (0) + from, to - from), measure::peak (b.getReadPointer (1) + from, to - from));
}

// Octave-band levels (dB relative to the strongest band) of a rendering: a coarse picture of
// its spectrum that two different sounds do not share.
std::vector<double> bandLevels (const juce::AudioBuffer<float>& b)
{
    const auto x = mono (b);
    int fftSize = 0;
    const auto magnitudes = measure::fftMagnitudes (x.data(), (int) x.size(), fftSize);
    std::vector<double> energy (10, 1.0e-30);
    for (size_t k = 1; k < magnitudes.size(); ++k)
    {
        const auto band = (int) std::floor (std::log2 (k * soundRate / fftSize / 31.25));
        if (band >= 0 && band < 10)
            energy[(size_t) band] += magnitudes[k] * magnitudes[k];
    }
    const auto top = *std::max_element (energy.begin(), energy.end());
    for (auto& e : energy)
        e = 10.0 * std::log10 (e / top);
    return energy;
}

juce::AudioBuffer<float> playPhrase (int program, double after)
{
    auto r = withProgram (program);
    schedule (*r, phrase);
    return r->render ((int) ((phraseEnd + after) * soundRate));
}

class FactorySound : public ::testing::TestWithParam<int>
{
protected:
    const Sound& sound() const { return sounds[GetParam() - 1]; }
};

std::string soundName (const ::testing::TestParamInfo<int>& info)
{
    return sounds[info.param - 1].name;
}
} // namespace

TEST (FactoryPresets, ProgramsAreTheEmbeddedDocumentsInOrder)
{
    BrisquellAudioProcessor processor;
    const auto count = (int) std::size (sounds);
    ASSERT_EQ (processor.getNumPrograms(), count + 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (count + 1), "");

    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    ids.sort (false); // byte order: upper case first

    for (int program = 1; program <= count; ++program)
    {
        const juce::String name (sounds[program - 1].name);
        SCOPED_TRACE (name);
        EXPECT_EQ (processor.getProgramName (program), name);

        int size = 0;
        const auto* data = BinaryData::getNamedResource ((name + "_xml").toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        const auto text = juce::String::fromUTF8 (data, size);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters>\r\n"));
        EXPECT_TRUE (text.endsWith ("</Parameters>\r\n"));
        EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "a line ended without CR LF";

        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "Parameters");
        EXPECT_EQ (xml->getNumAttributes(), 0);
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), program);

        juce::StringArray documentIds;
        for (auto* param : xml->getChildIterator())
        {
            EXPECT_EQ (param->getTagName(), "PARAM");
            const auto id = param->getStringAttribute ("id");
            documentIds.add (id);
            // The program installs every value as written: none was out of range.
            if (auto* parameter = processor.apvts.getParameter (id))
            {
                const auto& range = parameter->getNormalisableRange();
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), param->getDoubleAttribute ("value"),
                             1.0e-5 * (range.end - range.start))
                    << id;
            }
        }
        EXPECT_EQ (documentIds, ids);
    }
}

TEST_P (FactorySound, PlaysCleanlyInTuneAndEnds)
{
    const auto& s = sound();
    auto r = withProgram (GetParam());
    schedule (*r, phrase);
    const auto out = r->render ((int) ((phraseEnd + s.tail) * soundRate));

    EXPECT_TRUE (measure::allFinite (out.getReadPointer (0), out.getNumSamples()));
    EXPECT_TRUE (measure::allFinite (out.getReadPointer (1), out.getNumSamples()));
    const auto peakDb = juce::Decibels::gainToDecibels (peakOf (out, 0, out.getNumSamples()), -200.0);
    EXPECT_GE (peakDb, -18.0) << "too quiet";
    EXPECT_LE (peakDb, -0.3) << "too loud";

    if (s.speaksAtOnce)
    {
        EXPECT_GT (peakOf (out, 0, (int) (0.05 * soundRate)), juce::Decibels::decibelsToGain (-40.0)) << "not heard within 50 ms";
    }

    // Silent after its tail: no voice left ringing, no effect feeding back on itself.
    EXPECT_EQ (r->activeVoices(), 0);
    const auto end = out.getNumSamples();
    EXPECT_LT (peakOf (out, end - (int) (0.1 * soundRate), end), juce::Decibels::decibelsToGain (-60.0));

    if (s.pitched)
    {
        double strongest[2] {};
        for (int k = 0; k < 2; ++k)
        {
            auto single = withProgram (GetParam());
            schedule (*single, { { 0.0, 1.5, 48 + 12 * k, 0.8f } });
            const auto held = mono (single->render ((int) (1.5 * soundRate)), (int) (0.1 * soundRate), (int) (1.4 * soundRate));
            strongest[k] = measure::dominantFrequency (held.data(), (int) held.size(), soundRate, 30.0, 1500.0);
        }
        EXPECT_NEAR (strongest[1] / strongest[0], 2.0, 0.02) << strongest[0] << " Hz and " << strongest[1] << " Hz";
    }
}

// The bank at one fader setting: every program as loud as the others whenever it is played, none
// over full scale at the common rates, no register that vanishes, and a touch that is heard on
// single notes and chords alike. Measured as the sound-design tool measures them
// (BrisquellPresetAudition measure), with fewer notes at 44.1 and 96 kHz.
TEST_P (FactorySound, SitsInTheBank)
{
    const auto& s = sound();
    measure::Protocol protocol;
    protocol.otherRates = measure::Protocol::OtherRates::loudestNote;
    const auto program = GetParam();
    const auto f = measure::measureProgram ([program] (BrisquellAudioProcessor& p) { p.setCurrentProgram (program); }, protocol);

    EXPECT_NEAR (f.chordLoudness, -16.0, 3.0) << "C-E-G-B at velocity 100, LUFS";
    // A running LFO makes the level depend on when the chord comes; the bank's window holds at
    // every start.
    for (size_t i = 0; i < f.chordAtStart.size(); ++i)
        EXPECT_NEAR (f.chordAtStart[i], -16.0, 3.0) << "C-E-G-B at velocity 100 started " << protocol.startTimes[i] << " s after loading";
    for (size_t r = 0; r < f.rates.size(); ++r)
    {
        EXPECT_LE (f.chordTruePeak[r], -1.0) << "velocity 127 chord at " << f.rates[r] << " Hz, dBFS true peak";
        EXPECT_LE (f.singleTruePeak[r], -1.0) << "velocity 127 note " << f.loudestNote[r] << " at " << f.rates[r] << " Hz";
    }
    EXPECT_LE (f.registerSpread(), 18.0) << "C2 " << f.registerLoudness[0] << ", C4 " << f.registerLoudness[1] << ", C6 "
                                         << f.registerLoudness[2] << " LUFS";
    if (s.pitched)
    {
        for (size_t i = 0; i < f.partialNotes.size(); ++i)
            EXPECT_GE (f.fundamental[i], -12.0) << "fundamental against the strongest partial, note " << f.partialNotes[i];
    }
    EXPECT_LE (f.velocity127 - f.velocity1, 40.0) << "velocity 1 against 127, LU";
    if (s.struck)
    {
        EXPECT_GE (f.velocity127 - f.velocity40, 6.0) << "velocity 40 against 127, LU";
        EXPECT_GE (f.chordTouch(), 6.0) << "chord at velocity 40 against 127, LU";
    }
    // Harder playing never sounds softer.
    for (size_t i = 2; i < f.chordVelocities.size(); ++i)
        EXPECT_GE (f.chordByVelocity[i], f.chordByVelocity[i - 1] - f.repeatability)
            << "chord at velocity " << f.chordVelocities[i] << " against " << f.chordVelocities[i - 1] << ", LUFS";
}

TEST (FactoryPresets, SingleNotesSitNearTheBanksMedian)
{
    std::vector<double> loudness;
    for (int program = 1; program <= (int) std::size (sounds); ++program)
        loudness.push_back (measure::integratedLoudness (
            measure::playProgram ([program] (BrisquellAudioProcessor& p) { p.setCurrentProgram (program); }, soundRate,
                                  { { measure::noteC4, measure::midiVelocity (100) } }, measure::Protocol().hold, measure::Protocol().tail),
            soundRate));
    auto sorted = loudness;
    std::sort (sorted.begin(), sorted.end());
    const auto median = 0.5 * (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]);
    for (size_t i = 0; i < loudness.size(); ++i)
        EXPECT_NEAR (loudness[i], median, 4.0) << sounds[i].name << ": C4 at velocity 100, LUFS";
}

INSTANTIATE_TEST_SUITE_P (Programs, FactorySound, ::testing::Range (1, (int) std::size (sounds) + 1), soundName);

TEST (FactoryPresets, SpectraAreAllDistinct)
{
    std::vector<std::vector<double>> levels;
    for (int program = 1; program <= (int) std::size (sounds); ++program)
        levels.push_back (bandLevels (playPhrase (program, 1.0)));

    for (size_t a = 0; a < levels.size(); ++a)
        for (size_t b = a + 1; b < levels.size(); ++b)
        {
            double largest = 0.0;
            for (size_t k = 0; k < levels[a].size(); ++k)
                largest = std::max (largest, std::abs (levels[a][k] - levels[b][k]));
            EXPECT_GT (largest, 3.0) << sounds[a].name << " and " << sounds[b].name << " have the same spectrum";
        }
}

TEST (FactoryPresets, SwitchingWhileNotesSoundStaysFinite)
{
    test::Renderer r (soundRate, soundBlock);
    for (int note : { 40, 52, 64, 71 })
        r.noteOn (r.position, note, 0.9f);
    const auto count = (int) std::size (sounds);
    // Every program in turn, then back and forth, each for a few blocks under held notes.
    std::vector<int> order;
    for (int p = 0; p <= count; ++p)
        order.push_back (p);
    for (int p = count; p >= 1; p -= 2)
        order.push_back (p);
    for (int program : order)
    {
        r.processor.setCurrentProgram (program);
        const auto out = r.render (soundBlock * 7);
        ASSERT_TRUE (measure::allFinite (out.getReadPointer (0), out.getNumSamples())) << "program " << program;
        ASSERT_TRUE (measure::allFinite (out.getReadPointer (1), out.getNumSamples())) << "program " << program;
    }
    r.controller (r.position, 123, 0);
    const auto out = r.render ((int) soundRate);
    EXPECT_TRUE (measure::allFinite (out.getReadPointer (0), out.getNumSamples()));
}

TEST_P (FactorySound, SavedStateRestoresTheSameSoundInAnotherInstance)
{
    auto first = withProgram (GetParam());
    juce::MemoryBlock state;
    first->processor.getStateInformation (state);

    auto second = std::make_unique<test::Renderer> (soundRate, soundBlock);
    second->processor.setStateInformation (state.getData(), (int) state.getSize());
    second->render (soundBlock);
    second->processor.busChain.finishLoading();
    second->processor.masterChain.finishLoading();
    second->render ((int) (leadIn * soundRate));

    for (auto* p : first->processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        EXPECT_EQ (ranged->getValue(), second->processor.apvts.getParameter (ranged->getParameterID())->getValue())
            << ranged->getParameterID();
    }

    juce::MemoryBlock restored;
    second->processor.getStateInformation (restored);
    EXPECT_EQ (restored, state);

    // Noise sources differ from instance to instance, so the two are compared as a listener
    // would: loudness and spectrum, over enough notes to even the noise out.
    std::vector<Note> notes;
    for (int i = 0; i < 8; ++i)
        notes.push_back ({ 0.3 * i, 0.3 * i + 0.5, 50 + 3 * i, 0.5f + 0.06f * (float) i });
    schedule (*first, notes);
    schedule (*second, notes);
    const auto a = first->render ((int) (3.5 * soundRate));
    const auto b = second->render ((int) (3.5 * soundRate));
    const auto ra = a.getRMSLevel (0, 0, a.getNumSamples()), rb = b.getRMSLevel (0, 0, b.getNumSamples());
    EXPECT_GT (ra, 0.001f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rb / ra), 0.0, 1.5);
    // A mallet of a few milliseconds of noise has a spectrum that changes from strike to strike:
    // two renders of one state were seen up to 6.6 dB apart in an octave band, so the bands get 10 dB.
    // The state itself is compared exactly above.
    const auto la = bandLevels (a), lb = bandLevels (b);
    for (size_t k = 0; k < la.size(); ++k)
        if (la[k] > -20.0)
        {
            EXPECT_NEAR (la[k], lb[k], 10.0) << "octave band " << k;
        }
}
