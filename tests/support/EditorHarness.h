#pragma once

#include "Renderer.h"
#include "ui/BrisquellAudioProcessorEditor.h"

#include <functional>
#include <memory>

namespace test
{
// Fixes the typeface behind the framework's default font, so text that the editor draws
// has the same size on every machine.
void useFixedFonts();

// A processor prepared as a host prepares it, optionally having played a note, and its
// editor built off-screen (no desktop window). Deletes the editor as a host does.
class EditorRig
{
public:
    explicit EditorRig (bool playNote = false);
    ~EditorRig();

    void deleteEditor();

    Renderer renderer;
    BrisquellAudioProcessor& processor;
    std::unique_ptr<BrisquellAudioProcessorEditor> editor;
};

// The component and its children painted into an ARGB image of its size.
juce::Image snapshot (juce::Component&);
// Writes image as <build>/tests/snapshots/<name>.png for a person to look at; returns the file.
juce::File writeSnapshot (const juce::Image&, const juce::String& name);
// Both at once.
juce::Image snapshot (juce::Component&, const juce::String& name);

// Colour channels each within tolerance (alpha included).
bool near (juce::Colour a, juce::Colour b, int tolerance = 2);
// How many pixels inside area match.
int countPixels (const juce::Image&, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches);
int countPixels (const juce::Image&, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2);

// Component bounds relative to an ancestor.
juce::Rectangle<int> boundsIn (const juce::Component&, const juce::Component& ancestor);

// Runs the message loop for a while, so that timers and async calls happen.
void pumpMessages (int milliseconds);
// Runs the message loop until done() holds or the time is up; returns done(). Waits for
// timers and async calls without betting on how fast a busy machine runs them.
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds = 10000);

// True when a display is there for desktop windows (tests run under xvfb-run by scripts/test).
bool haveDisplay();
} // namespace test
