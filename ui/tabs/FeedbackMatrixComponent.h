#pragma once

#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"
#include "ui/widgets/VuMeterComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

// The Matrix tab: one row per resonator slot that is fed, nine routing columns (four sources,
// four resonators, the effects return), then the row's level, pan and send. Thin meters over
// the routing, level and send knobs show the column's level moved by the knob's gain.
class FeedbackMatrixComponent : public juce::Component, private juce::Timer
{
public:
    static constexpr int numRows = 4;
    static constexpr int numRouteColumns = 9;
    static constexpr int numColumns = 12;

    explicit FeedbackMatrixComponent (juce::AudioProcessorValueTreeState& state);
    ~FeedbackMatrixComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Where a resonator would feed itself there is no parameter, no knob and no meter.
    static bool isSelfCell (int row, int column) { return column == 4 + row; }

    // The meters' dB (-48 to 0 shown, -100 for silence) for a routing gain v (66 |v| - 60 dB,
    // its sign only the phase) on a column at linear level L, and for a level or send in dB.
    // Levels come from the audio thread: anything not finite reads as silence.
    static float cellMeterDb (float gainValue, float level);
    static float outputMeterDb (float valueDb, float level);

    // Reads levelSource into every meter and repaints only those whose level changed;
    // returns how many it repainted. The tab's timer calls it every 33 ms.
    int refreshMeters();

    // The cell rectangle of grid row r and column c (the 3 px around a knob included).
    juce::Rectangle<int> cellBounds (int row, int column) const;

    juce::AudioProcessorValueTreeState& state;

private:
    qorl::QorlLookAndFeel lookAndFeel;

public:
    std::array<std::array<std::unique_ptr<qorl::QorlSlider>, numRouteColumns>, numRows> cellKnobs;
    std::array<std::array<std::unique_ptr<qorl::VuMeterComponent>, numRouteColumns>, numRows> cellMeters;
    std::array<std::unique_ptr<qorl::QorlSlider>, numRows> levelKnobs, panKnobs, sendKnobs;
    std::array<std::unique_ptr<qorl::VuMeterComponent>, numRows> levelMeters, sendMeters;
    // The linear level of meter index i of the processor (0-3 sources, 4-7 resonators,
    // 8 send return); set by the editor.
    std::function<float (int)> levelSource;
    juce::StringArray columnLabels, rowLabels;

    static juce::Colour columnColour (int column);
    static juce::Colour meterColour (int column);

    std::unique_ptr<qorl::QorlSlider> makeKnob (const juce::String& parameterId, bool centred);

private:
    void timerCallback() override;
    // The routing and output cells, right of the row names and under the column names.
    juce::Rectangle<int> gridArea() const;
    int columnWidth() const;
    int rowHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackMatrixComponent)
};
