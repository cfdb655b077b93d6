#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's tab frame: the framework's tabs on the editor's gradient, with no content outline.
class GradientTabbedComponent : public juce::TabbedComponent
{
public:
    GradientTabbedComponent();
    void paint (juce::Graphics&) override;
};
