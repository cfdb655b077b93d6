#include "ui/resonators/ResonatorSlotComponent.h"

#include "core/EngineMath.h"
#include "modules/resonators/ResonatorFactory.h"
#include "ui/ControlBinding.h"
#include "ui/resonators/ResonatorPanelFactory.h"

#include <cmath>

ResonatorSlotComponent::ResonatorSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix)
    : ModuleSlotComponent (stateToUse, slotPrefix, ResonatorFactory::typeChoices(), 0)
{
    globalToggle.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (globalToggle);
    globalAttachment = bindButton (state, prefix + "_global", globalToggle);

    baseHzLabel.setText ("Base Hz", juce::dontSendNotification);
    baseHzLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (baseHzLabel);

    baseHzSlider = std::make_unique<qorl::QorlSlider> (state, prefix + "_globalFreq", "Base Hz");
    baseHzSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    baseHzSlider->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*baseHzSlider);

    levelKnob = std::make_unique<qorl::QorlSlider> (state, prefix + "_level", "Level");
    levelKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    levelKnob->setShowLabel (true);
    levelKnob->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*levelKnob);

    // The range of the slot's level; the slot's own timer repaints the meter when it changes.
    levelMeter.minDb = -60.0f;
    levelMeter.maxDb = 12.0f;
    levelMeter.stopTimer();
    addAndMakeVisible (levelMeter);

    startTimer (33);

    for (const auto& row : ResonatorFactory::types())
        addTypePanel (ResonatorPanelFactory::makeEditor (row.id, state, prefix + "_" + row.id));
    followTypeBox();
}

ResonatorSlotComponent::~ResonatorSlotComponent()
{
    stopTimer();
    globalToggle.setLookAndFeel (nullptr);
    baseHzSlider->setLookAndFeel (nullptr);
    levelKnob->setLookAndFeel (nullptr);
}

float ResonatorSlotComponent::levelToDb (float linearLevel)
{
    if (! std::isfinite (linearLevel))
        return brisquell::levelFloorDb;
    return brisquell::gainToDecibels (linearLevel, brisquell::levelFloorDb);
}

bool ResonatorSlotComponent::refreshMeter()
{
    if (! levelSource)
        return false;
    const auto db = levelToDb (levelSource());
    if (db == levelMeter.levelDb)
        return false;
    levelMeter.levelDb = db;
    levelMeter.repaint();
    return true;
}

void ResonatorSlotComponent::timerCallback()
{
    refreshMeter();
}

void ResonatorSlotComponent::resized()
{
    const auto w = juce::jmax (0, getWidth() - 12);
    const auto h = juce::jmax (0, getHeight() - 12);
    const auto col = juce::jmin (w, 115);

    // The left column, top to bottom, each piece taking what height is left.
    auto left = h;
    auto y = 6;
    const auto take = [&] (juce::Component& c, int wanted) {
        const auto height = juce::jmin (left, wanted);
        c.setBounds (6, y, col, height);
        y += height;
        left -= height;
    };
    take (title, 18);
    take (typeBox, 24);
    take (globalToggle, 22);
    take (baseHzLabel, 14);
    baseHzSlider->setBounds (8, y + 2, juce::jmax (0, col - 4), juce::jmax (0, juce::jmin (left, 24) - 4));

    const auto mw = juce::jmin (w - col, 10);
    levelMeter.setBounds (w - mw + 7, 8, juce::jmax (0, mw - 2), juce::jmax (0, h - 4));

    const auto rest = w - col - mw;
    const auto lw = juce::jmin (rest, juce::jmax (1, h - 14) + 4);
    levelKnob->setBounds (col + 6 + rest - lw + 2, 8, juce::jmax (0, lw - 4), juce::jmax (0, h - 4));

    for (auto& panel : panels)
        panel->setBounds (col + 6, 6, rest - lw, h);
}
