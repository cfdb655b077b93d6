/*
 * Builds one resonator slot. The base class owns the title, the type box and the type panels. This
 * class adds the Global toggle, the Base Hz bar, the Level knob and a level meter, and makes one
 * panel per ResonatorFactory row. A 33 ms timer polls levelSource into the meter. The constructor
 * hands the shared look-and-feel to three controls, and the destructor takes it back before
 * members are destroyed. resized carves the left column, then the meter and knob from the right,
 * and gives what is left to every panel.
 */
#include "ui/resonators/ResonatorSlotComponent.h"

#include "core/EngineMath.h"
#include "engine/ResonatorSlot.h"
#include "modules/resonators/ResonatorFactory.h"
#include "ui/ControlBinding.h"
#include "ui/KnobRowComponent.h"
#include "ui/Layout.h"
#include "ui/resonators/ResonatorPanelFactory.h"

#include <cmath>

ResonatorSlotComponent::ResonatorSlotComponent (juce::AudioProcessorValueTreeState& stateToUse, const juce::String& slotPrefix)
    : ModuleSlotComponent (stateToUse, slotPrefix, ResonatorSlot::typeId (slotPrefix), 0)
{
    globalToggle.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (globalToggle);
    globalAttachment = attachIfPresent (state, ResonatorSlot::globalId (prefix), globalToggle);

    baseHzLabel.setText ("Base Hz", juce::dontSendNotification);
    baseHzLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (baseHzLabel);

    baseHzSlider = std::make_unique<qorl::QorlSlider> (state, ResonatorSlot::globalFreqId (prefix), "Base Hz");
    baseHzSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    baseHzSlider->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*baseHzSlider);

    levelKnob = std::make_unique<qorl::QorlSlider> (state, ResonatorSlot::levelId (prefix), "Level");
    levelKnob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    levelKnob->setShowLabel (true);
    levelKnob->setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (*levelKnob);

    // The range of the slot's level; the slot's own timer repaints the meter when it changes.
    levelMeter.minDb = -60.0f;
    levelMeter.maxDb = 12.0f;
    // The meter's own timer is stopped so that this slot's timer alone drives its repaints.
    levelMeter.stopTimer();
    addAndMakeVisible (levelMeter);

    // 33 ms gives about thirty meter updates a second.
    startTimer (33);

    for (const auto& row : ResonatorFactory::types())
        addTypePanel (ResonatorPanelFactory::makeEditor (row.id, state, prefix + "_" + row.id));
    followTypeBox();
}

ResonatorSlotComponent::~ResonatorSlotComponent()
{
    // The timer stops first so that no callback reads levelSource or the meter during teardown.
    stopTimer();
    globalToggle.setLookAndFeel (nullptr);
    baseHzSlider->setLookAndFeel (nullptr);
    levelKnob->setLookAndFeel (nullptr);
}

float ResonatorSlotComponent::levelToDb (float linearLevel)
{
    // NaN and infinities are caught here before the dB conversion sees them.
    if (! std::isfinite (linearLevel))
        return brisquell::levelFloorDb;
    return brisquell::gainToDecibels (linearLevel, brisquell::levelFloorDb);
}

bool ResonatorSlotComponent::refreshMeter()
{
    if (! levelSource)
        return false;
    const auto db = levelToDb (levelSource());
    // With an exact compare, a level that stays put, such as silence held at the floor, causes no
    // repaint.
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
    layout::Carver area (getLocalBounds().reduced (layout::slot::margin));
    // Height of the whole area inside the margin, read before the column and right-hand pieces are
    // carved off.
    const auto height = area.rest().getHeight();

    // The left column, top to bottom, each piece taking what height is left.
    layout::Carver column (area.left (layout::slot::resonatorColumn));
    title.setBounds (column.top (layout::titleHeight));
    typeBox.setBounds (column.top (layout::comboHeight));
    globalToggle.setBounds (column.top (layout::slot::toggleHeight));
    baseHzLabel.setBounds (column.top (layout::captionHeight));
    baseHzSlider->setBounds (column.top (layout::comboHeight).reduced (layout::controlInset));

    levelMeter.setBounds (area.right (layout::slot::meterWidth).reduced (layout::slot::meterInsetX, layout::controlInset));
    // The level knob is as wide as its dial is high, its caption under the dial, but never wider
    // than a knob of the type's row: a tall slot would give it 137 px across while the row's
    // thirteen knobs keep 58 and names 6 px tall.
    int rowKnobs = 0;
    // Only a visible KnobRowComponent counts. Info panels are plain labels, so rowKnobs stays 0
    // for them and the knob width is not capped.
    for (auto& panel : panels)
        if (auto* row = dynamic_cast<KnobRowComponent*> (panel.get()); row != nullptr && panel->isVisible())
            rowKnobs = row->getNumKnobs();
    // Example: if height minus caption height is 120 and the inset is 4, the width is 128. With
    // 800 px left and 13 row knobs, the cap is 800 / 14 = 57.
    auto knobWidth = juce::jmax (1, height - layout::captionHeight) + 2 * layout::controlInset;
    if (rowKnobs > 0)
        knobWidth = juce::jmin (knobWidth, area.rest().getWidth() / (rowKnobs + 1));
    levelKnob->setBounds (area.right (knobWidth).reduced (layout::controlInset));

    // Every panel gets the same area, and only the one the type box selects is visible.
    for (auto& panel : panels)
        panel->setBounds (area.rest());
}
