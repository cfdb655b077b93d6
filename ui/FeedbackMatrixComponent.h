#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class FeedbackMatrixComponent : public juce::Component
{
public:
    explicit FeedbackMatrixComponent (juce::AudioProcessorValueTreeState& state);
    ~FeedbackMatrixComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The processor's linear meter level by index (0 to 8), set by the editor.
    std::function<float (int)> levelSource;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackMatrixComponent)
};
