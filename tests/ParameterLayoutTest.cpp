#include <gtest/gtest.h>

#include "engine/BrisquellAudioProcessor.h"

namespace
{
juce::StringArray parameterIds (BrisquellAudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    return ids;
}
} // namespace

TEST (ParameterLayout, HasEveryParameterInDeclaredOrder)
{
    BrisquellAudioProcessor processor;
    const auto ids = parameterIds (processor);

    EXPECT_EQ (ids.size(), 1225);
    EXPECT_EQ (ids[0], "src0_type");
    EXPECT_EQ (ids[1], "src0_Wavetable_attack");
    const juce::StringArray lastFive { "outputVolume", "numVoices", "portamento", "bus_postMaster", "bus_outVol" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (ids[ids.size() - 5 + i], lastFive[i]);
}
