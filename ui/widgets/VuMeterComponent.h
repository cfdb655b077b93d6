#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qorl
{
// A single bar meter. The owner writes the fields; the meter's timer repaints it when
// they changed since the last paint.
class VuMeterComponent : public juce::Component, private juce::Timer
{
public:
    VuMeterComponent();
    ~VuMeterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    // The share of the bar that a level fills, 0 to 1; NaN counts as the minimum.
    static float proportion (float levelDb, float minDb, float maxDb);

    float levelDb = -100.0f;
    juce::Colour colour = juce::Colours::green;
    float minDb = -60.0f;
    float maxDb = 0.0f;
    float markerDb = -100.0f;
    bool horizontal = false;

    // An owner that refreshes the meter itself stops the meter's own timer.
    using juce::Timer::stopTimer;

private:
    void timerCallback() override;

    struct Shown
    {
        float levelDb, minDb, maxDb, markerDb;
        juce::Colour colour;
        bool horizontal;
        bool operator== (const Shown&) const = default;
    };
    Shown current() const { return { levelDb, minDb, maxDb, markerDb, colour, horizontal }; }
    std::optional<Shown> lastPainted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeterComponent)
};
} // namespace qorl
