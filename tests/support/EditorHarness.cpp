/*
 * Builds an editor over a renderer's processor for UI tests, and adds helpers to paint components
 * into images, save them as PNGs, count matching pixels and run the message loop. EditorRig can
 * first set three parameters, prepare the processor and render a held note, so the editor opens on
 * a processor that has already produced sound. Editor teardown goes through deleteEditor, which
 * tells the processor before freeing the editor; the destructor calls it too. pumpUntil checks its
 * condition between 10 ms runs of the dispatch loop.
 */
#include "EditorHarness.h"

namespace test
{
void useFixedFonts()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
}

// The processor reference is taken from renderer while initialising, which only works because
// renderer is declared before processor in the class.
EditorRig::EditorRig (bool playNote) : processor (renderer.processor)
{
    useFixedFonts();
    if (playNote)
    {
        // A wavetable sine through a passthrough resonator: the meters have something to show.
        renderer.set ("src0_type", 1);
        renderer.set ("res0_type", 0);
        renderer.set ("mtx_g_0_0", 1.0f);
        renderer.prepare (renderer.sampleRate, renderer.hostBlockSize);
        renderer.noteOn (0, 60, 0.8f);
        // 8192 samples are rendered before the editor exists, so the note is already sounding when
        // the editor is built.
        renderer.render (8192);
    }
    // If the created editor is not this editor type, the cast gives null and editor stays empty,
    // which deleteEditor then treats as nothing to delete.
    editor.reset (dynamic_cast<BrisquellAudioProcessorEditor*> (processor.createEditorIfNeeded()));
}

EditorRig::~EditorRig()
{
    deleteEditor();
}

void EditorRig::deleteEditor()
{
    // Makes a second call harmless, such as an explicit deleteEditor followed by the destructor's.
    if (editor == nullptr)
        return;
    // The processor is told first so it stops pointing at the editor; freeing the editor first
    // would leave the processor holding a dangling pointer.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

juce::Image snapshot (juce::Component& component)
{
    // A zero-sized component still gets a 1x1 image; the last argument clears the image to
    // transparent before painting.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto directory = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("snapshots");
    directory.createDirectory();
    const auto file = directory.getChildFile (name + ".png");
    // The old file is removed first because FileOutputStream writes at the end of an existing
    // file, which would append the new PNG to stale bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // When the stream fails to open, nothing is written but the file is still returned.
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    auto image = snapshot (component);
    writeSnapshot (image, name);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // Channels are widened to int before subtracting so the difference cannot wrap. For example,
    // red 200 against 203 with tolerance 2 fails.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
           && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    // Clipping keeps getPixelAt inside the image; an area wholly outside counts 0.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, [&] (juce::Colour c) { return near (c, colour, tolerance); });
}

juce::Rectangle<int> boundsIn (const juce::Component& component, const juce::Component& ancestor)
{
    return ancestor.getLocalArea (&component, component.getLocalBounds());
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    // The deadline is checked before each 10 ms run, so the wait can exceed the timeout by about
    // one run. A condition already true returns at once without pumping.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace test
