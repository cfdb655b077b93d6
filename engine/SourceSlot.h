#pragma once

#include "modules/sources/Source.h"

// One source slot of a voice: one instance of every source type, the type parameter
// picks the one that plays, so a switch never allocates.
class SourceSlot
{
public:
    SourceSlot();

    // A voice's source slots and the prefix of slot i's parameters ("src<i>").
    static constexpr int numSlots = 4;
    static juce::String slotPrefix (int slot) { return "src" + juce::String (slot); }
    static juce::String typeId (const juce::String& slotPrefix);

    // Appends one slot's parameters: its type, then every source type's own under
    // "<prefix>_<type name>", in the factory's order.
    static void addParameters (ParameterList& params, const juce::String& slotPrefix);
    void assignParameters (ParamSource& source, const juce::String& slotPrefix);
    // Refreshes the selection from the type parameter and checks the selected source.
    void checkParameters();
    // The selected source, or null for "Off" and out-of-range choices.
    Source* selected() const noexcept;

    std::vector<std::unique_ptr<Source>> sources;
    std::atomic<float>* typeValue = nullptr;
    int index = 0;
};
