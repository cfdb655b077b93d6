#include "ui/BrisquellAudioProcessorEditor.h"

#include "engine/BrisquellAudioProcessor.h"
#include "ui/BrisquellTheme.h"

BrisquellAudioProcessorEditor::BrisquellAudioProcessorEditor (BrisquellAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    auto& state = audioProcessor.apvts;
    // Meters are read by index without a lock; an index out of range reads the nearest end.
    auto& levels = audioProcessor.meterLevels;
    const auto meter = [&levels] (int index) {
        return levels[(size_t) juce::jlimit (0, BrisquellAudioProcessor::numMeters - 1, index)].load (std::memory_order_relaxed);
    };

    sourcesPage = std::make_unique<juce::Component>();
    for (int i = 0; i < 4; ++i)
    {
        auto slot = std::make_unique<SourceSlotComponent> (state, "src" + juce::String (i));
        BrisquellTheme::applyAccent (*slot, BrisquellTheme::sourceColour (i));
        sourcesPage->addAndMakeVisible (*slot);
        sourceSlots.push_back (std::move (slot));
    }

    resonatorsPage = std::make_unique<juce::Component>();
    for (int k = 0; k < 4; ++k)
    {
        auto slot = std::make_unique<ResonatorSlotComponent> (state, "res" + juce::String (k));
        BrisquellTheme::applyAccent (*slot, BrisquellTheme::resonatorColour (k));
        slot->levelMeter.colour = BrisquellTheme::resonatorColour (k);
        slot->levelSource = [meter, k] { return meter (4 + k); };
        resonatorsPage->addAndMakeVisible (*slot);
        resonatorSlots.push_back (std::move (slot));
    }

    matrixTab = std::make_unique<FeedbackMatrixComponent> (state);
    matrixTab->levelSource = meter;

    effectsTab = std::make_unique<EffectsTabComponent> (state, audioProcessor.busChain, audioProcessor.masterChain);

    modulationTab = std::make_unique<ModulationComponent> (state);
    BrisquellTheme::applyAccent (*modulationTab, BrisquellTheme::modulation);

    tabs.addTab ("Sources", BrisquellTheme::tabButton, sourcesPage.get(), false);
    tabs.addTab ("Resonators", BrisquellTheme::tabButton, resonatorsPage.get(), false);
    tabs.addTab ("Matrix", BrisquellTheme::tabButton, matrixTab.get(), false);
    tabs.addTab ("Effects", BrisquellTheme::tabButton, effectsTab.get(), false);
    tabs.addTab ("Modulation", BrisquellTheme::tabButton, modulationTab.get(), false);
    addAndMakeVisible (tabs);

    bottomBar = std::make_unique<BottomBarComponent> (audioProcessor);
    addAndMakeVisible (*bottomBar);

    setResizable (true, true);
    setSize (1280, 700);
}

BrisquellAudioProcessorEditor::~BrisquellAudioProcessorEditor() = default;

void BrisquellAudioProcessorEditor::paint (juce::Graphics& g)
{
    BrisquellTheme::paintBackground (g, getWidth(), getHeight());
}

std::vector<juce::Rectangle<int>> BrisquellAudioProcessorEditor::stackSlots (int pageWidth, int pageHeight, int count)
{
    std::vector<juce::Rectangle<int>> bounds;
    auto avail = juce::jmax (0, pageHeight - 16);
    const auto h = juce::jmax (110, avail / juce::jmax (1, count));
    auto y = 8;
    for (int i = 0; i < count; ++i)
    {
        const auto share = juce::jmin (avail, h);
        bounds.emplace_back (8, y + 3, juce::jmax (0, pageWidth - 16), juce::jmax (0, share - 6));
        y += share;
        avail -= share;
    }
    return bounds;
}

void BrisquellAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto barHeight = juce::jmin (height, 100);
    bottomBar->setBounds (0, height - barHeight, width, barHeight);
    tabs.setBounds (0, 0, width, height - barHeight);

    const auto stack = [] (juce::Component& page, auto& slots) {
        const auto bounds = stackSlots (page.getWidth(), page.getHeight(), (int) slots.size());
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i]->setBounds (bounds[i]);
    };
    stack (*sourcesPage, sourceSlots);
    stack (*resonatorsPage, resonatorSlots);
}
