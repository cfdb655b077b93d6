#pragma once

#include "ui/BottomBarComponent.h"
#include "ui/GradientTabbedComponent.h"
#include "ui/resonators/ResonatorSlotComponent.h"
#include "ui/sources/SourceSlotComponent.h"
#include "ui/tabs/EffectsTabComponent.h"
#include "ui/tabs/FeedbackMatrixComponent.h"
#include "ui/tabs/ModulationComponent.h"

#include <vector>

class BrisquellAudioProcessor;

// The instrument's window: five tabs above the bottom bar, on a dark diagonal gradient.
class BrisquellAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit BrisquellAudioProcessorEditor (BrisquellAudioProcessor&);
    ~BrisquellAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Bounds of count slots stacked on a page of the given size, in slot order: each gets
    // an equal share of at least 110 px while the height lasts, the last ones nothing.
    static std::vector<juce::Rectangle<int>> stackSlots (int pageWidth, int pageHeight, int count);

    // Destroyed in reverse order: the bottom bar first, every slot before its page, the
    // tab frame last.
    BrisquellAudioProcessor& audioProcessor;
    GradientTabbedComponent tabs;
    std::unique_ptr<juce::Component> sourcesPage;
    std::vector<std::unique_ptr<SourceSlotComponent>> sourceSlots;
    std::unique_ptr<juce::Component> resonatorsPage;
    std::vector<std::unique_ptr<ResonatorSlotComponent>> resonatorSlots;
    std::unique_ptr<FeedbackMatrixComponent> matrixTab;
    std::unique_ptr<EffectsTabComponent> effectsTab;
    std::unique_ptr<ModulationComponent> modulationTab;
    std::unique_ptr<BottomBarComponent> bottomBar;

private:
    // Without one no tooltip of any control is ever shown.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrisquellAudioProcessorEditor)
};
