#pragma once

#include "effects/EffectFactory.h"
#include "engine/EffectChain.h"
#include "ui/Layout.h"
#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The effects tab: the send and master chains' eight slots on the left, each a type menu and
// a select button, the send position and level between them, and on the right the panel of
// the selected slot's type on a card, or a hint when there is none. Every panel of every
// slot is built at once and kept hidden; selecting only shows one.
class EffectsTabComponent : public juce::Component
{
public:
    EffectsTabComponent (juce::AudioProcessorValueTreeState& state, EffectChain& busChain, EffectChain& masterChain);
    ~EffectsTabComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // The select arrow is drawn as a path: the default font has no glyph for it.
    class SelectButton : public juce::TextButton
    {
    public:
        SelectButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    // The hint, with its arrow drawn as a path for the same reason.
    class HintLabel : public juce::Label
    {
    public:
        void paint (juce::Graphics&) override;
    };

    struct SlotEntry
    {
        juce::ComboBox typeBox;
        SelectButton selectButton;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
        std::vector<std::unique_ptr<Effect>> effects;
        std::vector<std::unique_ptr<juce::Component>> panels; // after effects: they go first
    };

    void initSlot (int entry, const juce::String& chain, int j, EffectChain& liveChain);
    void select (int entry);
    void refreshRightPanel();
    // The chains' column at the left, and the area right of it where the shown panel is centred.
    juce::Rectangle<int> slotColumn() const;
    juce::Rectangle<int> panelArea() const;
    juce::Rectangle<int> centredBounds (const EffectTypeInfo& row) const;
    // The panel the selection shows, or null when the hint shows.
    juce::Component* shownPanel() const;
    int shownType() const; // the shown panel's row, or -1

    juce::AudioProcessorValueTreeState& state;
    EffectChain& busChain;
    EffectChain& masterChain;
    std::array<std::unique_ptr<SlotEntry>, 8> entries;
    juce::Label sendLabel, masterLabel;
    HintLabel hintLabel;
    juce::ToggleButton postMasterToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> postMasterAttachment;
    std::unique_ptr<qorl::QorlSlider> sendLevelSlider;
    int selectedSlot = -1;
    qorl::QorlLookAndFeel lookAndFeel;

    // One chain's heading and slot rows, from the top of what the column has left.
    void placeChain (layout::Carver& column, juce::Label& heading, int firstEntry);

    static constexpr const char* arrow = "\xe2\x96\xb6"; // U+25B6 in UTF-8
};
