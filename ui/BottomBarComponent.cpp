#include "ui/BottomBarComponent.h"

#include "engine/BrisquellAudioProcessor.h"
#include "resources/BinaryData.h"
#include "ui/BrisquellTheme.h"

BottomBarComponent::BottomBarComponent (BrisquellAudioProcessor& p) : processor (p), loadButton ("L"), saveButton ("S")
{
    addKnob (outputKnob, BrisquellAudioProcessor::outputVolumeId, "Output");
    addKnob (voicesKnob, "numVoices", "Voices");
    addKnob (portaKnob, BrisquellAudioProcessor::portamentoId, "Porta");

    meterLeft = makeMeter (0);
    meterRight = makeMeter (1);
    addAndMakeVisible (*meterLeft);
    addAndMakeVisible (*meterRight);

    for (auto* label : { &labelLeft, &labelRight })
    {
        label->setJustificationType (juce::Justification::centredRight);
        label->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
        addAndMakeVisible (*label);
    }
    labelLeft.setText ("L", juce::dontSendNotification);
    labelRight.setText ("R", juce::dontSendNotification);

    logo = juce::ImageCache::getFromMemory (BinaryData::logo686_png, BinaryData::logo686_pngSize);

    for (auto* button : { &loadButton, &saveButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::black.withAlpha (0.4f));
        button->setColour (juce::TextButton::textColourOffId, BrisquellTheme::modulation.brighter (0.3f));
        addAndMakeVisible (*button);
    }
    loadButton.setTooltip ("Load preset");
    saveButton.setTooltip ("Save preset");
    loadButton.onClick = [this] { choosePresetToLoad(); };
    saveButton.onClick = [this] { choosePresetToSave(); };
}

BottomBarComponent::~BottomBarComponent()
{
    for (auto* knob : { &outputKnob, &voicesKnob, &portaKnob })
        if (knob->slider != nullptr)
            knob->slider->setLookAndFeel (nullptr);
    loadButton.setLookAndFeel (nullptr);
    saveButton.setLookAndFeel (nullptr);
}

void BottomBarComponent::addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name)
{
    knob.slider = std::make_unique<qorl::QorlSlider> (processor.apvts, parameterId, name);
    auto& slider = *knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setShowLabel (true);
    slider.setLookAndFeel (&lookAndFeel);

    const auto accent = BrisquellTheme::modulation;
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff2b2b2b));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, accent.darker (1.6f));
    slider.setColour (juce::Slider::trackColourId, accent);
    slider.setColour (juce::Slider::thumbColourId, accent.brighter (0.4f));
    addAndMakeVisible (slider);
}

std::unique_ptr<qorl::HorizontalVuMeter> BottomBarComponent::makeMeter (int channel)
{
    const auto ch = (size_t) juce::jlimit (0, 1, channel);
    auto& levels = processor.outputLevelsDb;
    auto meter = std::make_unique<qorl::HorizontalVuMeter> ([&levels, ch] { return levels[ch].load (std::memory_order_relaxed); },
                                                            [&levels, ch] { return levels[2 + ch].load (std::memory_order_relaxed); });
    meter->minDb = -60.0f;
    meter->maxDb = 6.0f;
    meter->fastColour = juce::Colour (0xff3ad07a);
    meter->slowColour = juce::Colour (0xffd9b13a);
    meter->hotColour = juce::Colours::red;
    return meter;
}

void BottomBarComponent::resized()
{
    using juce::jmax;
    using juce::jmin;
    const auto w = jmax (0, getWidth() - 16);
    const auto h = jmax (0, getHeight() - 12);

    const auto ow = jmin (w, 88);
    outputKnob.slider->setBounds (10, 8, jmax (0, ow - 4), jmax (0, h - 4));
    auto rest = w - ow;

    const auto cw = jmin (rest, 38);
    rest -= cw;
    const auto bx = 8 + ow + (cw - 30) / 2;
    const auto by = (h - 64) / 2;
    loadButton.setBounds (bx, by + 6, 30, 30);
    saveButton.setBounds (bx, by + 40, 30, 30);

    const auto x0 = 8 + ow + cw;

    if (logo.isValid())
    {
        const auto lw = jmin (rest, logo.getWidth() * h / jmax (1, logo.getHeight()) + 6);
        logoBounds = { w + 8 - lw, 6, lw, h };
        rest -= lw;
    }

    const auto pw = jmin (rest, 88);
    portaKnob.slider->setBounds (x0 + rest - pw + 2, 8, jmax (0, pw - 4), jmax (0, h - 4));
    rest -= pw;

    const auto vw = jmin (rest, 88);
    voicesKnob.slider->setBounds (x0 + rest - vw + 2, 8, jmax (0, vw - 4), jmax (0, h - 4));
    rest -= vw;

    const auto m = jmax (0, rest - 20);
    const auto lab = jmin (m, 24);
    const auto mh = jmax (0, h - 8);
    const auto half = mh / 2;
    const auto x = x0 + 10;
    labelLeft.setBounds (x, 11, lab, jmax (0, half - 2));
    meterLeft->setBounds (x + lab, 11, jmax (0, m - lab), jmax (0, half - 2));
    labelRight.setBounds (x, half + 11, lab, jmax (0, mh - half - 2));
    meterRight->setBounds (x + lab, half + 11, jmax (0, m - lab), jmax (0, mh - half - 2));
}

void BottomBarComponent::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> frame (2.0f, 2.0f, (float) juce::jmax (0, getWidth() - 4), (float) juce::jmax (0, getHeight() - 4));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    if (logo.isValid() && ! logoBounds.isEmpty())
    {
        g.setOpacity (0.85f);
        g.drawImage (logo, logoBounds.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity (1.0f);
    }
}

//==============================================================================
bool BottomBarComponent::loadPresetFile (BrisquellAudioProcessor& processor, const juce::File& file)
{
    // A preset is a few hundred kilobytes; anything far larger is not one, and reading it
    // whole would stall the editor.
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return false;

    // Parsed from text, so a document cannot make the parser open other files.
    auto xml = juce::parseXML (file.loadFileAsString());
    if (xml == nullptr)
        return false;

    processor.applyStateDocument (*xml);
    return true;
}

bool BottomBarComponent::savePresetFile (BrisquellAudioProcessor& processor, const juce::File& chosen)
{
    const auto target = chosen.withFileExtension ("xml");
    // The document holds what the host and the editor set, flushed now, never a modulated value.
    auto document = processor.createStateDocument();
    if (document == nullptr)
        return false;
    const auto text = document->toString();

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;
        if (! out.writeText (text, false, false, "\r\n"))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void BottomBarComponent::choosePresetToLoad()
{
    chooser = std::make_unique<juce::FileChooser> ("Load preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.xml", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              if (file != juce::File())
                                  loadPresetFile (processor, file);
                          });
}

void BottomBarComponent::choosePresetToSave()
{
    chooser = std::make_unique<juce::FileChooser> ("Save preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.xml", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              if (file == juce::File())
                                  return;
                              const auto target = file.withFileExtension ("xml");
                              // The dialog asked about the name it was given; a changed extension
                              // may name another file that exists.
                              if (target != file && target.existsAsFile())
                              {
                                  juce::NativeMessageBox::showOkCancelBox (
                                      juce::MessageBoxIconType::WarningIcon, "Save preset",
                                      target.getFileName() + " already exists. Do you want to replace it?", this,
                                      juce::ModalCallbackFunction::create (
                                          [safe = juce::Component::SafePointer<BottomBarComponent> (this), target] (int result) {
                                              if (safe != nullptr && result != 0)
                                                  savePresetFile (safe->processor, target);
                                          }));
                                  return;
                              }
                              savePresetFile (processor, target);
                          });
}
