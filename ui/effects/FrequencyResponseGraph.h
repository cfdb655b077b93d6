#pragma once

#include "effects/Equalizer.h"
#include "ui/widgets/QorlSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The equaliser's response drawn from the panel's own controls (never from the audio), on a
// logarithmic axis from 20 Hz to 20 kHz and -24 to +24 dB, with one handle per band: drag it
// for frequency and gain, turn the wheel over it for Q.
class FrequencyResponseGraph : public juce::Component
{
public:
    static constexpr int numBands = 5;
    // The curve is a picture of the settings, so it uses one fixed rate whatever the device runs at.
    static constexpr double plotSampleRate = 44100.0;

    struct Band
    {
        juce::ComboBox* typeBox = nullptr;
        qorl::QorlSlider* frequency = nullptr;
        qorl::QorlSlider* q = nullptr;
        qorl::QorlSlider* gain = nullptr;
        juce::Colour colour;
        const char* label = "";
        // The parameters behind the knobs (null when unbound): a drag or a wheel step is
        // wrapped in their gestures so that a host records it as automation.
        juce::RangedAudioParameter* frequencyParameter = nullptr;
        juce::RangedAudioParameter* qParameter = nullptr;
        juce::RangedAudioParameter* gainParameter = nullptr;
    };

    using Biquad = Equalizer::Biquad;

    // The equaliser's filter types, by the type box's item index.
    enum Type { lowPass = 0, highPass, peak, lowShelf, highShelf };

    // The equaliser's biquads at the plot rate, without its frequency limit and lower Q bound;
    // an unknown type is the identity.
    static Biquad coefficients (int type, double frequency, double q, double gainDb);
    static double evalMagnitude (const Biquad&, double frequency);

    // The axes for a graph of width w and height h.
    static float xForFrequency (double frequency, float w);
    static float yForLevel (double db, float h);

    void updateCurve();
    juce::Rectangle<float> getHandleRect (int band) const;
    int findHandleAt (juce::Point<int>) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::array<Band, numBands> bands;
    juce::ToggleButton* onButton = nullptr;
    juce::Path totalPath;
    std::array<juce::Path, numBands> bandPaths;
    int dragBand = -1;
    int hoverBand = -1;

private:
    int typeOf (int band) const;
    bool usesGain (int band) const;
    bool ready() const;
    void endDragGestures();

    // The gestures a drag opened, closed when it ends.
    juce::RangedAudioParameter* dragFrequencyGesture = nullptr;
    juce::RangedAudioParameter* dragGainGesture = nullptr;
};
