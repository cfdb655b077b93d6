#pragma once

#include "modules/resonators/Resonator.h"

class ModalResonator;

// One resonator slot: one instance of every resonator type, the selected one runs,
// scaled by the slot level. A slot set global runs once in the processor at its own
// frequency instead of once per voice.
class ResonatorSlot
{
public:
    ResonatorSlot();

    // A voice's resonator slots and the prefix of slot k's parameters ("res<k>").
    static constexpr int numSlots = 4;
    static juce::String slotPrefix (int slot) { return "res" + juce::String (slot); }
    // The ids of a slot's own parameters.
    static juce::String typeId (const juce::String& prefix);
    static juce::String globalId (const juce::String& prefix);
    static juce::String globalFreqId (const juce::String& prefix);
    static juce::String levelId (const juce::String& prefix);

    static void addParameters (ParameterList& params, const juce::String& prefix);
    static juce::String perTypePrefix (const juce::String& prefix, const juce::String& id) { return brisquell::makeId (prefix, id); }

    void assignParameters (ParamSource& source, const juce::String& prefix);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void checkParameters();
    Resonator& selected() const noexcept { return *resonators[(size_t) index]; }
    // The selected resonator when it is a modal bank, which a voice calls directly.
    ModalResonator* selectedModal() const noexcept { return modal[(size_t) index]; }

    float processSample (float input) { return selected().processSample (input) * levelGain.getNextValue(); }

    std::vector<std::unique_ptr<Resonator>> resonators;
    std::vector<ModalResonator*> modal;
    std::atomic<float>* typeValue = nullptr;
    std::atomic<float>* globalValue = nullptr;
    std::atomic<float>* globalFreqValue = nullptr;
    std::atomic<float>* levelValue = nullptr;
    juce::SmoothedValue<float> levelGain { 1.0f };
    bool levelPrimed = false;
    float levelSeen = std::numeric_limits<float>::quiet_NaN();
    int index = 0;
    bool isGlobal = false;
    float noteFrequency = 110.0f;
};
