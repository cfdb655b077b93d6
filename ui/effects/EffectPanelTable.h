#pragma once

#include "effects/Effect.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The panel of each effect type, in the effect factory's order: the effects live below the
// editor and cannot name their panels, so the editor keeps this table beside them.
struct EffectPanelRow
{
    juce::String name; // the factory row's name
    // The panel on the editor's own instance of the slot and on the instance that plays it;
    // both must be of the row's type. Gives no panel when they are not.
    std::function<std::unique_ptr<juce::Component> (Effect& effect, Effect& live, juce::AudioProcessorValueTreeState&,
                                                    const juce::String& prefix)>
        makeEditor;
};

class EffectPanelTable
{
public:
    static const std::vector<EffectPanelRow>& rows();
};
