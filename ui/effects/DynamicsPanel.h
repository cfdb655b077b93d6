#pragma once

#include "ui/effects/EffectPanel.h"

#include <atomic>
#include <cmath>

// The meter level for the gain a dynamics effect applied: a gain of zero, below zero, not a
// number or at most -100 dB shows as the floor.
inline float gainMeterLevelDb (float linearGain) noexcept
{
    if (linearGain > 0.0f) // false for NaN
    {
        const auto decibels = 20.0f * std::log10 (linearGain);
        if (decibels > -100.0f)
            return decibels;
    }
    return -100.0f;
}

// What the compressor, limiter and transient panels share besides the frame: the vertical
// meter of the gain the slot's live effect applies, coloured while that effect is on and
// grey while it is off, refreshed every 41 ms from the live effect's readouts.
template <typename Dynamics>
class DynamicsPanel : public EffectPanel, public juce::Timer
{
public:
    struct MeterStyle
    {
        juce::Colour onColour; // while the live effect is on
        float minDb, maxDb;    // the marker sits at 0 dB
        juce::Colour initial;  // until the first tick
    };

    DynamicsPanel (Dynamics& liveEffect, juce::AudioProcessorValueTreeState& tree, const juce::String& typePrefix, const Style& panelStyle,
                   const juce::String& onSuffix, const MeterStyle& meter)
        : EffectPanel (tree, typePrefix, panelStyle, onSuffix), live (liveEffect), meterStyle (meter)
    {
    }

    ~DynamicsPanel() override { stopTimer(); }

    // One atomic load each; the meter repaints itself when a value changed.
    void timerCallback() override
    {
        gainMeter.colour = live.enabled.load (std::memory_order_relaxed) ? meterStyle.onColour : juce::Colour (0xff808080);
        gainMeter.levelDb = gainMeterLevelDb (live.currentGain.load (std::memory_order_relaxed));
    }

    Dynamics& live;
    qorl::VuMeterComponent gainMeter;

protected:
    // The last steps of construction, after the controls: the meter, then the tick.
    void startReadout()
    {
        addAndMakeVisible (gainMeter);
        gainMeter.colour = meterStyle.initial;
        gainMeter.minDb = meterStyle.minDb;
        gainMeter.maxDb = meterStyle.maxDb;
        gainMeter.markerDb = 0.0f;
        startTimer (41);
    }

    // The compressor's and transient's input and output gain bars.
    void setupGainBar (qorl::QorlSlider& bar, const juce::String& caption)
    {
        setupBar (bar, caption, -24.0, 24.0, 0.0, "dB", juce::Colours::red);
    }

    // The compressor's and transient's main row: input bar, knobs, meter, output bar.
    juce::FlexBox barsAndMeterRow (qorl::QorlSlider& preGain, juce::FlexBox& knobs, qorl::QorlSlider& gain)
    {
        auto row = rowBox();
        row.items.add (flexItem (preGain, 0.15f));
        row.items.add (flexItem (knobs, 1.0f));
        row.items.add (flexItem (gainMeter, 0.15f, Margins::sides (0.0f, layout::effectPanel::wideGap)));
        row.items.add (flexItem (gain, 0.15f));
        return row;
    }

private:
    MeterStyle meterStyle;
};
