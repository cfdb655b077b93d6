#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/Parameters.h"

namespace test
{
// A parameter tree that holds just the parameters one module declares, under a slot
// prefix, so the module can be bound and driven as the engine binds and drives it.
class ParameterTree
{
public:
    explicit ParameterTree (ParameterList parameters)
        : tree (processor, nullptr, "Parameters",
                juce::AudioProcessorValueTreeState::ParameterLayout (std::make_move_iterator (parameters.begin()),
                                                                     std::make_move_iterator (parameters.end())))
    {
    }

    // A parameter's host value in its own units, as a host or the editor sets it.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

private:
    // The tree needs a processor to attach its parameters to; any will do.
    juce::AudioProcessorGraph::AudioGraphIOProcessor processor { juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode };

public:
    juce::AudioProcessorValueTreeState tree;
};
} // namespace test
