/*
 * Builds the plugin's window: a tab set of source slots, resonator slots, feedback matrix, effects
 * and modulation pages, with the bottom bar beneath. The constructor creates every page up front
 * and gives the tabs non-owning pointers, since the editor's unique_ptrs own them. Resonator slots
 * and the matrix read the processor's meterLevels through one clamping lambda. resized gives the
 * bar a fixed strip at the bottom and the tabs the rest, then stacks each slot page's components
 * in rows.
 */
#include "ui/BrisquellAudioProcessorEditor.h"

#include "engine/BrisquellAudioProcessor.h"
#include "engine/ResonatorSlot.h"
#include "engine/SourceSlot.h"
#include "ui/BrisquellTheme.h"
#include "ui/Layout.h"

BrisquellAudioProcessorEditor::BrisquellAudioProcessorEditor (BrisquellAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    auto& state = audioProcessor.apvts;
    // Meters are read by index without a lock; an index out of range reads the nearest end.
    auto& levels = audioProcessor.meterLevels;
    // An index of -1 reads entry 0 and one past the end reads the last entry.
    const auto meter = [&levels] (int index) {
        return levels[(size_t) juce::jlimit (0, BrisquellAudioProcessor::numMeters - 1, index)].load (std::memory_order_relaxed);
    };

    sourcesPage = std::make_unique<juce::Component>();
    for (int i = 0; i < SourceSlot::numSlots; ++i)
    {
        auto slot = std::make_unique<SourceSlotComponent> (state, SourceSlot::slotPrefix (i));
        BrisquellTheme::applyAccent (*slot, BrisquellTheme::sourceColour (i));
        sourcesPage->addAndMakeVisible (*slot);
        sourceSlots.push_back (std::move (slot));
    }

    resonatorsPage = std::make_unique<juce::Component>();
    for (int k = 0; k < ResonatorSlot::numSlots; ++k)
    {
        auto slot = std::make_unique<ResonatorSlotComponent> (state, ResonatorSlot::slotPrefix (k));
        BrisquellTheme::applyAccent (*slot, BrisquellTheme::resonatorColour (k));
        slot->levelMeter.colour = BrisquellTheme::resonatorColour (k);
        // Resonator k reads meter entry 4 + k; the lambda holds a copy of meter, which refers to
        // the processor's array, so it stays valid after the constructor returns.
        slot->levelSource = [meter, k] { return meter (4 + k); };
        resonatorsPage->addAndMakeVisible (*slot);
        resonatorSlots.push_back (std::move (slot));
    }

    matrixTab = std::make_unique<FeedbackMatrixComponent> (state);
    matrixTab->levelSource = meter;

    effectsTab = std::make_unique<EffectsTabComponent> (state, audioProcessor.busChain, audioProcessor.masterChain);

    modulationTab = std::make_unique<ModulationComponent> (state);
    BrisquellTheme::applyAccent (*modulationTab, BrisquellTheme::modulation);

    // false tells the tabs not to delete the page, since the editor's unique_ptr owns it.
    tabs.addTab ("Sources", BrisquellTheme::tabButton, sourcesPage.get(), false);
    tabs.addTab ("Resonators", BrisquellTheme::tabButton, resonatorsPage.get(), false);
    tabs.addTab ("Matrix", BrisquellTheme::tabButton, matrixTab.get(), false);
    tabs.addTab ("Effects", BrisquellTheme::tabButton, effectsTab.get(), false);
    tabs.addTab ("Modulation", BrisquellTheme::tabButton, modulationTab.get(), false);
    addAndMakeVisible (tabs);

    bottomBar = std::make_unique<BottomBarComponent> (audioProcessor);
    addAndMakeVisible (*bottomBar);

    setResizable (true, true);
    setResizeLimits (layout::editor::minWidth, layout::editor::minHeight, layout::editor::maxSize, layout::editor::maxSize);
    setSize (layout::editor::defaultWidth, layout::editor::defaultHeight);
}

BrisquellAudioProcessorEditor::~BrisquellAudioProcessorEditor() = default;

void BrisquellAudioProcessorEditor::paint (juce::Graphics& g)
{
    BrisquellTheme::paintBackground (g, getWidth(), getHeight());
}

std::vector<juce::Rectangle<int>> BrisquellAudioProcessorEditor::stackSlots (int pageWidth, int pageHeight, int count)
{
    const auto area = juce::Rectangle<int> (pageWidth, pageHeight).reduced (layout::pageMargin);
    std::vector<juce::Rectangle<int>> bounds;
    for (int i = 0; i < count; ++i)
        bounds.push_back (layout::stackedRow (area, i, count, layout::slot::minHeight).reduced (0, layout::slot::gap / 2));
    return bounds;
}

void BrisquellAudioProcessorEditor::resized()
{
    layout::Carver area (getLocalBounds());
    // The bar is cut first so that its height stays fixed and only the tabs change with the
    // window.
    bottomBar->setBounds (area.bottom (layout::bottomBar::height));
    tabs.setBounds (area.rest());

    const auto stack = [] (juce::Component& page, auto& slots) {
        const auto bounds = stackSlots (page.getWidth(), page.getHeight(), (int) slots.size());
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i]->setBounds (bounds[i]);
    };
    stack (*sourcesPage, sourceSlots);
    stack (*resonatorsPage, resonatorSlots);
}

// Defined with the editor, so that the engine never includes the layer above it.
juce::AudioProcessorEditor* BrisquellAudioProcessor::createEditor()
{
    // The returned editor is owned by the caller, which deletes it when the window closes.
    return new BrisquellAudioProcessorEditor (*this);
}
