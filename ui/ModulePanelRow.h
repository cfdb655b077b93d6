#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// The editor panel of one sound module type, made on the type's parameter prefix. The modules
// never depend on the editor, so each family keeps a table of these rows in the editor, in its
// factory's order and under the factory row's name.
struct ModulePanelRow
{
    juce::String name;
    std::function<std::unique_ptr<juce::Component> (juce::AudioProcessorValueTreeState&, const juce::String& typePrefix)> makeEditor;
};

// A row whose panel is a Panel built on the tree and the type prefix.
template <typename Panel>
ModulePanelRow modulePanelRow (const char* name)
{
    return { name, [] (juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix) {
                return std::unique_ptr<juce::Component> (std::make_unique<Panel> (state, typePrefix));
            } };
}

// The panel of the named row on its type prefix; an empty component for a name without a row,
// so a slot still holds one panel per factory row.
std::unique_ptr<juce::Component> makeModulePanel (const std::vector<ModulePanelRow>& rows, const juce::String& name,
                                                  juce::AudioProcessorValueTreeState& state, const juce::String& typePrefix);
