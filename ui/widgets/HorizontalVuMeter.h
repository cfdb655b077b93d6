#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>

namespace qorl
{
// A horizontal meter with a fast bar over a slow one and a hot zone above 0 dB. It pulls
// both levels (in dB) from its functions at every paint.
class HorizontalVuMeter : public juce::Component, private juce::Timer
{
public:
    HorizontalVuMeter (std::function<float()> fastLevel, std::function<float()> slowLevel);
    ~HorizontalVuMeter() override;

    void paint (juce::Graphics&) override;

    std::function<float()> fastLevel;
    std::function<float()> slowLevel;
    float minDb = -60.0f;
    float maxDb = 6.0f;
    juce::Colour slowColour = juce::Colours::yellow;
    juce::Colour fastColour = juce::Colours::green;
    juce::Colour hotColour = juce::Colours::red;

private:
    void timerCallback() override;

    // The levels of the last paint: the timer repaints only when a reading moved.
    float paintedFast = std::numeric_limits<float>::quiet_NaN();
    float paintedSlow = std::numeric_limits<float>::quiet_NaN();
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalVuMeter)
};
} // namespace qorl
