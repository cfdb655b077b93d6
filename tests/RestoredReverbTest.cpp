#include <gtest/gtest.h>

#include "EffectHost.h"
#include "ScratchDirectory.h"
#include "effects/ConvolReverb.h"
#include "effects/EffectFactory.h"
#include "effects/ImpulseResponseCache.h"
#include "engine/BrisquellAudioProcessor.h"

#include <stdexcept>

// A reverb's room is built on the load thread from settings that arrive through a saved state.
// A second instance restored from the first's state must play exactly the room those settings
// make, whether the host restores it before starting audio or while audio runs with another
// room installed. Heard through a unit impulse, so nothing random enters the comparison.
namespace
{
constexpr double roomRate = 48000.0;
constexpr int roomBlock = 256;
const juce::String roomPrefix = "master_fx0_Reverb";
constexpr float dryGain = 0.001f; // the default dry level, -60 dB

void set (BrisquellAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void prepare (BrisquellAudioProcessor& p)
{
    p.setRateAndBufferSizeDetails (roomRate, roomBlock);
    p.prepareToPlay (roomRate, roomBlock);
}

// Silent host blocks, as audio runs, then the rooms that were asked for installed.
void runAndFinishLoading (BrisquellAudioProcessor& p, int blocks = 1)
{
    juce::AudioBuffer<float> block (2, roomBlock);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        block.clear();
        p.processBlock (block, midi);
    }
    p.busChain.finishLoading();
    p.masterChain.finishLoading();
}

ConvolReverb& reverbOf (BrisquellAudioProcessor& p)
{
    for (auto& effect : p.masterChain.slots[0].effects)
        if (auto* reverb = dynamic_cast<ConvolReverbAdapter*> (effect.get()))
            return reverb->dsp;
    throw std::logic_error ("no reverb in the slot");
}

// The master chain's answer to a unit impulse on both sides.
juce::AudioBuffer<float> impulseResponse (BrisquellAudioProcessor& p, int length)
{
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    out.setSample (0, 0, 1.0f);
    out.setSample (1, 0, 1.0f);
    for (int start = 0; start < length; start += roomBlock)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, juce::jmin (roomBlock, length - start));
        p.masterChain.process (block);
    }
    return out;
}

// Largest distance from the dry impulse plus the shaped room, over the room and a tail after it.
double distanceFromRoom (const juce::AudioBuffer<float>& heard, const juce::AudioBuffer<float>& room)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heard.getNumSamples(); ++i)
        {
            const auto expected = (i == 0 ? dryGain : 0.0f) + (i < room.getNumSamples() ? room.getSample (ch, i) : 0.0f);
            worst = std::max (worst, (double) std::abs (heard.getSample (ch, i) - expected));
        }
    return worst;
}

struct RoomCase
{
    int entry; // "_Rev_IR": 1 to 6 the built-in rooms, 7 the user's file
    int shape; // "Fast Exp", "Linear", "Slow Log"
    float length, offsetMs;
};
} // namespace

TEST (RestoredReverb, PlaysTheSavedRoomWhenRestoredBeforeOrDuringAudio)
{
    // The user's file: a stereo room at the engine rate in float samples, used as written.
    const test::ScratchDirectory scratch ("restoredreverb");
    const auto& directory = scratch.folder;
    const auto file = directory.getChildFile ("room.wav");
    juce::Random random (17);
    juce::AudioBuffer<float> fileRoom (2, 28800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fileRoom.getNumSamples(); ++i)
            fileRoom.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f) * std::exp (-6.0f * (float) i / (float) roomRate));
    ASSERT_TRUE (writeWavFile (file, fileRoom, roomRate, 32));

    const RoomCase cases[] = {
        { 1, 2, 1.0f, 0.0f },    // "Slow Log" on the whole first room
        { 3, 2, 0.63f, -12.5f }, // shortened and cut at the start
        { 6, 1, 0.4f, 20.0f },   // "Linear", zeros in front
        { 5, 2, 0.0f, 0.0f },    // the 16-sample minimum
        { 2, 0, 0.8f, -3.0f },   // the default shape on another room
        { 7, 2, 0.9f, 5.0f },    // the user's file, through the path in the state
    };
    const auto reverbType = (float) EffectFactory::typeChoices().indexOf ("Reverb");

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("entry " + juce::String (c.entry) + ", shape " + juce::String (c.shape) + ", length " + juce::String (c.length)
                      + ", offset " + juce::String (c.offsetMs));

        BrisquellAudioProcessor first;
        prepare (first);
        const auto decoded = c.entry == 7 ? fileRoom
                                          : *ImpulseResponseCache::get (reverbOf (first).irResources[c.entry - 1], roomRate,
                                                                        ImpulseResponseCache::Form::firstTwoChannels);
        const auto room = ConvolReverb::shapeResponse (decoded, c.length, c.shape, c.offsetMs, roomRate);
        ASSERT_GT (room.getNumSamples(), 0);
        const auto heardLength = room.getNumSamples() + 2 * roomBlock;

        set (first, "master_fx0_type", reverbType);
        reverbOf (first).setExternalIRPath (file.getFullPathName()); // as the panel hands over a chosen file
        set (first, roomPrefix + "_Rev_IR", (float) c.entry);
        set (first, roomPrefix + "_Rev_Shape", (float) c.shape);
        set (first, roomPrefix + "_Rev_Length", c.length);
        set (first, roomPrefix + "_Rev_StartOffset", c.offsetMs);
        runAndFinishLoading (first);
        juce::MemoryBlock state;
        first.getStateInformation (state);
        EXPECT_LT (distanceFromRoom (impulseResponse (first, heardLength), room), 1.0e-5);

        // A host that restores a new instance before it starts audio.
        BrisquellAudioProcessor beforeAudio;
        beforeAudio.setStateInformation (state.getData(), (int) state.getSize());
        prepare (beforeAudio);
        runAndFinishLoading (beforeAudio);
        EXPECT_LT (distanceFromRoom (impulseResponse (beforeAudio, heardLength), room), 1.0e-5) << "restored before audio";

        // A host that restores into an instance already playing another room and shape.
        BrisquellAudioProcessor running;
        prepare (running);
        set (running, "master_fx0_type", reverbType);
        set (running, roomPrefix + "_Rev_IR", (float) (c.entry % 6 + 1));
        set (running, roomPrefix + "_Rev_Shape", (float) ((c.shape + 1) % 3));
        runAndFinishLoading (running, 4);
        running.setStateInformation (state.getData(), (int) state.getSize());
        runAndFinishLoading (running);
        EXPECT_LT (distanceFromRoom (impulseResponse (running, heardLength), room), 1.0e-5) << "restored while running";
    }
}
