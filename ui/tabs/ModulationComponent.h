#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/widgets/QorlLookAndFeel.h"
#include "ui/widgets/QorlSlider.h"

#include <array>
#include <memory>
#include <vector>

// One identifier of the modulation target list.
struct TargetEntry
{
    juce::String text;
    int index = 0;
    juce::String id;
};

// The targets that live in one place (a source slot, an effect slot, the matrix, ...).
struct TargetGroup
{
    juce::String name;
    std::vector<TargetEntry> targets;
};

// The twelve modulation slots, one row each. A slot's target is one choice parameter
// holding a position in the target list; the Module and Param menus split that list by
// where the targets live and drive the one parameter through one attachment.
class ModulationComponent : public juce::Component
{
public:
    static constexpr int numRows = 12;

    explicit ModulationComponent (juce::AudioProcessorValueTreeState& state);
    ~ModulationComponent() override;

    void buildTargetGroups();
    bool shouldShowParam (const juce::String& groupName, const juce::String& id) const;
    // The Module menu's group of a target identifier ("master_fx1_Comp_ratio" -> "Master FX 1").
    static juce::String groupNameOf (const juce::String& id);

    void resized() override;
    void paint (juce::Graphics&) override;

    struct Row
    {
        int slot = 0;
        juce::Label indexLabel;
        juce::ComboBox typeBox;
        juce::ComboBox moduleBox;
        juce::ComboBox paramBox;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> typeAttachment;
        std::unique_ptr<juce::ParameterAttachment> targetAttachment;
        juce::ComboBox shapeBox;
        juce::ComboBox syncRateBox;
        juce::ToggleButton syncToggle { "Sync" };
        std::unique_ptr<qorl::QorlSlider> rateSlider;
        std::unique_ptr<qorl::QorlSlider> depthSlider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> shapeAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> syncRateAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
        std::unique_ptr<qorl::QorlSlider> attackSlider;
        std::unique_ptr<qorl::QorlSlider> decaySlider;
        std::unique_ptr<qorl::QorlSlider> sustainSlider;
        std::unique_ptr<qorl::QorlSlider> releaseSlider;
        std::unique_ptr<qorl::QorlSlider> amountSlider;
        juce::ComboBox polarityBox;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> polarityAttachment;
        bool updating = false;

        bool isEnvelope() const { return typeBox.getSelectedId() == 2; }
        std::vector<juce::Component*> lfoControls();
        std::vector<juce::Component*> envelopeControls();
    };

    std::vector<TargetGroup> targetGroups;
    juce::AudioProcessorValueTreeState& state;
    std::array<Row, numRows> rows;
    qorl::QorlLookAndFeel lookAndFeel;

private:
    // A row is built in steps: its number, type box, target menus, LFO and envelope controls.
    void buildRow (Row& row, int slot);
    void addTypeBox (Row& row);
    void addTargetMenus (Row& row);
    void addLfoControls (Row& row);
    void addEnvelopeControls (Row& row);
    void addStyled (juce::Component& control);
    // A box holding the slot parameter's choices, bound to it.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> addChoiceBox (Row& row, juce::ComboBox& box, const char* name);
    std::unique_ptr<qorl::QorlSlider> addBar (Row& row, const char* name, const char* text);
    // The id of the type chosen in the named group's slot; empty for a group without a type.
    juce::String chosenTypeId (const juce::String& groupName) const;
    void applyVisibility (Row& row);
    void fillParamMenu (Row& row, int group, int alwaysListed);
    void writeTarget (Row& row);
    void moduleChanged (Row& row);
    void syncTarget (Row& row, float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationComponent)
};
