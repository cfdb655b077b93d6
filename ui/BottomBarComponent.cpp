/*
 * Builds the strip beneath the editor's tabs, with its output meters and preset handling, and
 * reports to the user any load, save or patch change that was refused. The constructor creates
 * three parameter knobs, two meters that poll the processor's atomic output levels, a hidden
 * notice label and two buttons whose clicks open asynchronous file choosers. Each chooser ends in
 * loadPreset or savePreset, which call the static loadPresetFile or savePresetFile and put any
 * refusal in the notice. RefusalWatch shares that notice, polling the processor's count of refused
 * patch changes every 250 ms, and NoticeTimer hides it eight seconds after the latest showNotice.
 */
#include "ui/BottomBarComponent.h"

#include "engine/BrisquellAudioProcessor.h"
#include "resources/BinaryData.h"
#include "ui/BrisquellTheme.h"
#include "ui/Layout.h"

BottomBarComponent::BottomBarComponent (BrisquellAudioProcessor& p) : processor (p), loadButton ("L"), saveButton ("S")
{
    addKnob (outputKnob, BrisquellAudioProcessor::outputVolumeId, "Output");
    addKnob (voicesKnob, BrisquellAudioProcessor::numVoicesId, "Voices");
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

    notice.setJustificationType (juce::Justification::centred);
    // A long path wraps onto a second line rather than being squeezed.
    notice.setMinimumHorizontalScale (1.0f);
    notice.setColour (juce::Label::backgroundColourId, juce::Colour (0xff101010));
    notice.setColour (juce::Label::textColourId, BrisquellTheme::modulation.brighter (0.3f));
    // addChildComponent adds the notice hidden; showNotice later makes it visible over the meters,
    // whose area it shares.
    addChildComponent (notice);

    // If the embedded image cannot be decoded the Image is invalid, and resized and paint then
    // leave the logo out.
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
    // The callbacks capture this; the buttons are members, so they cannot call back after the bar
    // is gone.
    loadButton.onClick = [this] { choosePresetToLoad(); };
    saveButton.onClick = [this] { choosePresetToSave(); };

    // Starting from the current count keeps refusals made before this bar existed from showing a
    // notice on the first tick.
    refusalWatch.seen = processor.getRefusedChangeCount();
    refusalWatch.startTimer (250);
}

BottomBarComponent::~BottomBarComponent()
{
    // lookAndFeel is declared after the knobs and buttons, so it is destroyed before them; these
    // pointers are cleared here, in the body, which runs before any member is destroyed.
    for (auto* knob : { &outputKnob, &voicesKnob, &portaKnob })
        if (knob->slider != nullptr)
            knob->slider->setLookAndFeel (nullptr);
    loadButton.setLookAndFeel (nullptr);
    saveButton.setLookAndFeel (nullptr);
}

void BottomBarComponent::addKnob (Knob& knob, const juce::String& parameterId, const juce::String& name)
{
    // Each Knob owns its slider, bound to parameterId in the processor's parameter tree.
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
    // Clamping limits ch to 0 or 1, so channel 1 reads entries 1 and 3 of outputLevelsDb and any
    // other channel reads entries 0 and 2 or 1 and 3.
    const auto ch = (size_t) juce::jlimit (0, 1, channel);
    auto& levels = processor.outputLevelsDb;
    // The lambdas hold a reference to the processor's array, so a meter must not outlive the
    // processor; relaxed loads suffice because each reading needs only a recent value, not
    // ordering with other data.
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
    namespace bar = layout::bottomBar;
    // Each Carver call cuts a strip from one edge of what remains, so the order of calls decides
    // placement: the output knob and buttons come off the left, then the logo and two knobs off
    // the right, leaving the middle to the meters.
    layout::Carver area (getLocalBounds().reduced (bar::marginX, bar::marginY));
    // Taken before any carving so that the logo scales to the full inner height.
    const auto height = area.rest().getHeight();

    outputKnob.slider->setBounds (area.left (bar::knobWidth).reduced (layout::controlInset));

    // Load above save, the pair centred in its column.
    layout::Carver buttons (area.left (bar::buttonColumn).withSizeKeepingCentre (bar::buttonSize, 2 * bar::buttonSize + bar::buttonGap));
    loadButton.setBounds (buttons.top (bar::buttonSize));
    buttons.skipTop (bar::buttonGap);
    saveButton.setBounds (buttons.top (bar::buttonSize));

    // The logo keeps its aspect ratio at the bar's inner height: a 300 by 100 image with a height
    // of 60 takes 180 pixels plus logoPadding; jmax keeps a zero-height image from dividing by
    // zero.
    if (logo.isValid())
        logoBounds = area.right (logo.getWidth() * height / juce::jmax (1, logo.getHeight()) + bar::logoPadding);

    // Porta is cut from the right edge before Voices, so Voices sits to Porta's left.
    portaKnob.slider->setBounds (area.right (bar::knobWidth).reduced (layout::controlInset));
    voicesKnob.slider->setBounds (area.right (bar::knobWidth).reduced (layout::controlInset));

    layout::Carver meters (area.rest().reduced (bar::meterMarginX, bar::meterMarginY));
    const auto placeChannel = [] (juce::Rectangle<int> row, juce::Label& label, qorl::HorizontalVuMeter& meter) {
        layout::Carver channel (row.reduced (0, bar::meterRowInset));
        label.setBounds (channel.left (bar::meterLabelWidth));
        meter.setBounds (channel.rest());
    };
    // The notice covers both meter rows, so while shown it hides them and their labels.
    notice.setBounds (meters.rest());
    // The left row takes half the height, rounded down, and the right row takes the rest, so a
    // height of 41 gives rows of 20 and 21.
    placeChannel (meters.top (meters.rest().getHeight() / 2), labelLeft, *meterLeft);
    placeChannel (meters.rest(), labelRight, *meterRight);
}

void BottomBarComponent::paint (juce::Graphics& g)
{
    BrisquellTheme::paintFrame (g, getLocalBounds(), 0.12f);

    if (logo.isValid() && ! logoBounds.isEmpty())
    {
        // Opacity is part of the Graphics state, so it is reset to keep later drawing in this
        // context from being faded.
        g.setOpacity (0.85f);
        g.drawImage (logo, logoBounds.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity (1.0f);
    }
}

//==============================================================================
bool BottomBarComponent::loadPresetFile (BrisquellAudioProcessor& processor, const juce::File& file, juce::String* refusal)
{
    // Every refusal returns false and, only if the caller passed a string, fills it with a message
    // such as "Not loaded: a.xml is not a file".
    const auto refuse = [&] (const juce::String& why) {
        if (refusal != nullptr)
            *refusal = "Not loaded: " + file.getFileName() + " " + why;
        return false;
    };
    if (! file.existsAsFile())
        return refuse ("is not a file");
    // A preset is a few hundred kilobytes; anything far larger is not one, and reading it
    // whole would stall the editor.
    if (file.getSize() > maxPresetFileBytes)
        return refuse ("is larger than " + juce::String (maxPresetFileBytes / (1024 * 1024)) + " MB");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return refuse ("could not be read (" + in.getStatus().getErrorMessage() + ")");
    // Parsed from text, so a document cannot make the parser open other files.
    auto xml = juce::parseXML (in.readEntireStreamAsString());
    if (xml == nullptr)
        return refuse ("is not an XML document");

    // Any other well-formed document would reset every parameter it does not name: one that
    // names none is not a preset at all. The state's own root and the preset root load as ever.
    const auto ownRoot = xml->getTagName().equalsIgnoreCase ("Parameters") || xml->getTagName().equalsIgnoreCase ("Preset");
    if (! ownRoot && ! processor.namesAnyParameter (*xml))
        return refuse ("names none of Brisquell's parameters");

    // Every check above returns before the processor is touched, so a refused file changes no
    // parameter.
    if (! processor.installPatch (*xml))
        return refuse ("waited behind another patch change that did not finish");
    return true;
}

void BottomBarComponent::loadPreset (const juce::File& file)
{
    // Hidden first, so a notice from an earlier failure does not stay up after this load succeeds.
    notice.setVisible (false);
    juce::String refusal;
    const auto loaded = loadPresetFile (processor, file, &refusal);
    // A refused load says so in its own words, not also in the watch's.
    refusalWatch.seen = processor.getRefusedChangeCount();
    if (! loaded)
        showNotice (refusal);
}

void BottomBarComponent::RefusalWatch::timerCallback()
{
    const auto count = bar.processor.getRefusedChangeCount();
    // Several refusals between two ticks still show a single notice, since only a change in the
    // count is noticed.
    if (count == seen)
        return;
    seen = count;
    bar.showNotice ("A patch change was not made: the change before it did not finish");
}

juce::Result BottomBarComponent::savePresetFile (BrisquellAudioProcessor& processor, const juce::File& chosen)
{
    // withFileExtension replaces any extension, so choosing "bright.txt" writes "bright.xml".
    const auto target = chosen.withFileExtension ("xml");
    // The document holds what the host and the editor set, flushed now, never a modulated value.
    auto document = processor.createStateDocument();
    if (document == nullptr)
        return juce::Result::fail ("the state could not be written as a document");
    const auto text = document->toString();

    juce::MemoryOutputStream bytes;
    // Encoded as UTF-8 without a byte order mark and with CRLF line endings, in memory, before the
    // disk is touched.
    bytes.writeText (text, false, false, "\r\n");

    // Written whole beside the target, then moved over it: a failure part way (a full disk)
    // leaves an existing preset as it was, and the temporary goes with this scope.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // A buffer size of zero sends each write straight to the file, so getPosition after a
        // write counts the bytes it actually stored.
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (! out.openedOk())
            return out.getStatus();
        // A write may take only part of what it is given (a disk filling up); the rest is
        // offered again, and the write that then fails says why.
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = (juce::int64) bytes.getDataSize();
        // Each pass offers what is left; a pass that stores nothing returns a failure, so the loop
        // cannot spin on a full disk.
        for (juce::int64 done = 0; done < size;)
        {
            out.write (data + done, (size_t) (size - done));
            if (out.getStatus().failed())
                return out.getStatus();
            if (out.getPosition() == done)
                return juce::Result::fail ("the file was written short");
            done = out.getPosition();
        }
        out.flush();
        if (out.getStatus().failed())
            return out.getStatus();
    }
    // Only here is an existing target replaced; every earlier return leaves it as it was.
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");
    return juce::Result::ok();
}

void BottomBarComponent::savePreset (const juce::File& chosen)
{
    notice.setVisible (false);
    const auto saved = savePresetFile (processor, chosen);
    if (saved.failed())
        showNotice ("Not saved: " + chosen.withFileExtension ("xml").getFileName() + " (" + saved.getErrorMessage() + ")");
}

void BottomBarComponent::showNotice (const juce::String& text)
{
    notice.setText (text, juce::dontSendNotification);
    notice.setVisible (true);
    notice.toFront (false);
    // Restarting the timer gives each new notice a full eight seconds, however recently the
    // previous one appeared.
    noticeTimer.startTimer (8000);
}

void BottomBarComponent::choosePresetToLoad()
{
    // Replacing chooser ends any earlier one; keeping it in a member keeps the asynchronous dialog
    // alive until it answers.
    chooser = std::make_unique<juce::FileChooser> ("Load preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   "*.xml", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc) {
                              const auto file = fc.getResult();
                              // A cancelled dialog yields an empty File, which loads nothing.
                              if (file != juce::File())
                                  loadPreset (file);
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
                                  // The box answers asynchronously, so the bar may be gone by
                                  // then; the SafePointer is null in that case, and a result of 0,
                                  // cancel, saves nothing.
                                  juce::NativeMessageBox::showOkCancelBox (
                                      juce::MessageBoxIconType::WarningIcon, "Save preset",
                                      target.getFileName() + " already exists. Do you want to replace it?", this,
                                      juce::ModalCallbackFunction::create (
                                          [safe = juce::Component::SafePointer<BottomBarComponent> (this), target] (int result) {
                                              if (safe != nullptr && result != 0)
                                                  safe->savePreset (target);
                                          }));
                                  return;
                              }
                              // Reached when the name was unchanged, which the dialog already
                              // confirmed, or when the renamed file does not exist yet.
                              savePreset (target);
                          });
}
