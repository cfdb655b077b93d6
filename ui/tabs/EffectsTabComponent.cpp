/*
 * Builds the Effects tab. The left column holds the send and master chains, each slot a type box
 * and a select button, with Post Master and Send Level between them. The right area shows the
 * selected slot's chosen effect panel on a drawn card, or a hint. initSlot makes one own effect
 * and one hidden panel per effect type for each slot. select and type box changes go through
 * refreshRightPanel, which hides all panels and shows the one shownType picks. Entries 0 to
 * numSlots-1 are send slots, the next numSlots are master slots, and choice k+1 shows type k.
 */
#include "ui/tabs/EffectsTabComponent.h"

#include "engine/BrisquellAudioProcessor.h"
#include "ui/ControlBinding.h"
#include "ui/Layout.h"
#include "ui/effects/EffectPanelTable.h"

namespace
{
namespace metrics = layout::effectsTab;

const juce::String& arrowText()
{
    // Converted from UTF-8 once, on first use. The same string is the button text and what
    // HintLabel searches for.
    static const juce::String text = juce::String::fromUTF8 (EffectsTabComponent::arrow);
    return text;
}
} // namespace

//==============================================================================
EffectsTabComponent::SelectButton::SelectButton() : juce::TextButton (arrowText())
{
    // The framework's dark style draws a lit button darker than an unlit one; the shown
    // slot must stand out, so it is lit in the tab's gold.
    setColour (buttonOnColourId, juce::Colour (0xffb8a040));
    setColour (textColourOnId, juce::Colour (0xff1a1a2b));
}

void EffectsTabComponent::SelectButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    // The lit colour while toggled, otherwise the normal button colour.
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    lf.drawButtonBackground (g, *this, background, highlighted, down);

    // The arrow box is 0.87 of the side wide and the side high, centred. Example: a 40x24 button
    // gives side 8.64 and a box of about 7.5 by 8.64.
    const auto side = juce::jmin (getWidth(), getHeight()) * 0.36f;
    const auto area = juce::Rectangle<float> (side * 0.87f, side).withCentre (getLocalBounds().toFloat().getCentre());
    const auto colour = findColour (getToggleState() ? textColourOnId : textColourOffId);
    // A disabled button draws its arrow at half alpha.
    qorl::drawSelectArrow (g, area, colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
}

void EffectsTabComponent::HintLabel::paint (juce::Graphics& g)
{
    const auto text = getText();
    // Text without the arrow character draws as an ordinary label.
    const auto at = text.indexOf (arrowText());
    if (at < 0)
        return juce::Label::paint (g);

    // The text before and after the arrow, with a triangle of the text's height between.
    const auto labelFont = getLookAndFeel().getLabelFont (*this);
    const auto before = text.substring (0, at), after = text.substring (at + arrowText().length());
    // The triangle is 0.6 of the font height, and it takes the place of the arrow glyph in the
    // width sum.
    const auto arrowSize = labelFont.getHeight() * 0.6f;
    const auto widthBefore = labelFont.getStringWidthFloat (before), widthAfter = labelFont.getStringWidthFloat (after);
    const auto total = widthBefore + arrowSize + widthAfter;
    const auto bounds = getLocalBounds().toFloat();
    // Starts the line so that the text is centred as a whole. Example: total 200 in a 400-wide
    // label starts at x = 100.
    auto x = bounds.getCentreX() - total * 0.5f;

    g.setFont (labelFont);
    g.setColour (findColour (textColourId));
    g.drawText (before, juce::Rectangle<float> (x, bounds.getY(), widthBefore, bounds.getHeight()), juce::Justification::centredLeft,
                false);
    x += widthBefore;
    qorl::drawSelectArrow (g,
                           juce::Rectangle<float> (arrowSize * 0.87f, arrowSize).withCentre ({ x + arrowSize * 0.5f, bounds.getCentreY() }),
                           findColour (textColourId));
    x += arrowSize;
    g.drawText (after, juce::Rectangle<float> (x, bounds.getY(), widthAfter + 1.0f, bounds.getHeight()), juce::Justification::centredLeft,
                false);
}

//==============================================================================
EffectsTabComponent::EffectsTabComponent (juce::AudioProcessorValueTreeState& tree, EffectChain& bus, EffectChain& master)
    : state (tree), busChain (bus), masterChain (master)
{
    // Both chain headings share the same bold font and the same faint white.
    for (auto* label : { &sendLabel, &masterLabel })
    {
        label->setFont (juce::Font (12.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.55f));
        addAndMakeVisible (*label);
    }
    sendLabel.setText ("SEND", juce::dontSendNotification);
    masterLabel.setText ("MASTER", juce::dontSendNotification);
    // The arrow character in this text is what HintLabel replaces with a drawn triangle.
    hintLabel.setText ("Select a slot  " + arrowText() + "  to show its controls", juce::dontSendNotification);
    hintLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.2f));
    addAndMakeVisible (hintLabel);

    postMasterToggle.setButtonText ("POST MASTER");
    postMasterToggle.setLookAndFeel (&lookAndFeel);
    postMasterToggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffb8a040));
    addAndMakeVisible (postMasterToggle);
    postMasterAttachment = attachIfPresent (state, BrisquellAudioProcessor::busPostMasterId, postMasterToggle);

    sendLevelSlider = std::make_unique<qorl::QorlSlider> (state, BrisquellAudioProcessor::busOutVolId, "Send Level");
    sendLevelSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    sendLevelSlider->setLookAndFeel (&lookAndFeel);
    sendLevelSlider->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff2b2b2b));
    sendLevelSlider->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff463d18));
    sendLevelSlider->setColour (juce::Slider::trackColourId, juce::Colour (0xffb8a040));
    sendLevelSlider->setColour (juce::Slider::thumbColourId, juce::Colour (0xffb8a040).brighter (0.4f));
    addAndMakeVisible (*sendLevelSlider);

    // entryIndex is the slot's place in entries; j is its place within its own chain.
    for (int j = 0; j < EffectChain::numSlots; ++j)
        initSlot (j, BrisquellAudioProcessor::busChainPrefix, j, busChain);
    for (int j = 0; j < EffectChain::numSlots; ++j)
        initSlot (EffectChain::numSlots + j, BrisquellAudioProcessor::masterChainPrefix, j, masterChain);
}

EffectsTabComponent::~EffectsTabComponent()
{
    postMasterToggle.setLookAndFeel (nullptr);
    if (sendLevelSlider != nullptr)
        sendLevelSlider->setLookAndFeel (nullptr);
    for (auto& entry : entries)
        if (entry != nullptr)
            entry->typeBox.setLookAndFeel (nullptr);
}

void EffectsTabComponent::initSlot (int entryIndex, const juce::String& chain, int j, EffectChain& liveChain)
{
    // Each entry holds its own type box, select button, one own effect per type and one panel per
    // type.
    auto entry = std::make_unique<SlotEntry>();
    entry->typeBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (entry->typeBox);

    const auto prefix = EffectChain::slotPrefix (chain, j);
    entry->typeAttachment = attachChoices (state, EffectChain::typeId (prefix), entry->typeBox);

    addAndMakeVisible (entry->selectButton);
    // The lambda captures the index, so select sees the slot's place in entries.
    entry->selectButton.onClick = [this, entryIndex] { select (entryIndex); };

    const auto& types = EffectFactory::types();
    const auto& panelRows = EffectPanelTable::rows();
    // liveChain's effects for slot j are indexed by type k, in EffectFactory::types() order.
    auto& liveEffects = liveChain.slots[(size_t) j].effects;
    for (size_t k = 0; k < types.size(); ++k)
    {
        const auto typePrefix = prefix + "_" + types[k].name;
        // Each slot owns its own effect of every type, bound to the state under the type prefix.
        // The panel receives both this effect and the live one.
        auto own = types[k].create();
        own->assignParameters (state, typePrefix);

        std::unique_ptr<juce::Component> panel;
        // A type with no panel row or no live effect gets a null panel. The null is still pushed,
        // so panels[k] stays aligned with type k.
        if (k < panelRows.size() && k < liveEffects.size())
            panel = panelRows[k].makeEditor (*own, *liveEffects[k], state, typePrefix);
        if (panel != nullptr)
        {
            // Added hidden; only refreshRightPanel makes a panel visible.
            panel->setVisible (false);
            addChildComponent (*panel);
        }
        entry->effects.push_back (std::move (own));
        entry->panels.push_back (std::move (panel));
    }

    // A type change in a slot that is not shown leaves the right side alone.
    entry->typeBox.onChange = [this, entryIndex] {
        if (selectedSlot == entryIndex)
            refreshRightPanel();
    };

    // entryIndex must lie within entries.
    entries[(size_t) entryIndex] = std::move (entry);
}

void EffectsTabComponent::select (int entryIndex)
{
    selectedSlot = entryIndex;
    // Toggle states are set without notification, so the other buttons' onClick handlers do not
    // fire and re-enter select.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] != nullptr)
            entries[i]->selectButton.setToggleState ((int) i == entryIndex, juce::dontSendNotification);
    refreshRightPanel();
}

int EffectsTabComponent::shownType() const
{
    if (selectedSlot < 0 || selectedSlot >= (int) entries.size() || entries[(size_t) selectedSlot] == nullptr)
        return -1;
    const auto& entry = *entries[(size_t) selectedSlot];
    // Item index 0 maps to -1 and shows nothing. Item 3 maps to type 2. No selection (-1) gives
    // -2, which is also rejected.
    const auto t = entry.typeBox.getSelectedItemIndex() - 1;
    if (t < 0 || t >= (int) entry.panels.size() || t >= (int) EffectFactory::types().size() || entry.panels[(size_t) t] == nullptr)
        return -1;
    return t;
}

juce::Component* EffectsTabComponent::shownPanel() const
{
    const auto t = shownType();
    // A non-negative shownType already proves that selectedSlot indexes a valid entry.
    return t < 0 ? nullptr : entries[(size_t) selectedSlot]->panels[(size_t) t].get();
}

void EffectsTabComponent::refreshRightPanel()
{
    // Every panel of every slot is hidden first, so at most one is visible afterwards.
    for (auto& entry : entries)
        if (entry != nullptr)
            for (auto& panel : entry->panels)
                if (panel != nullptr)
                    panel->setVisible (false);

    if (auto* panel = shownPanel())
    {
        hintLabel.setVisible (false);
        panel->setBounds (centredBounds (EffectFactory::types()[(size_t) shownType()]));
        panel->setVisible (true);
    }
    else
    {
        hintLabel.setVisible (true);
    }
    // Repaints the whole tab because paint draws the card behind the shown panel.
    repaint();
}

juce::Rectangle<int> EffectsTabComponent::slotColumn() const
{
    return getLocalBounds().reduced (layout::pageMargin).withWidth (metrics::slotColumnWidth);
}

juce::Rectangle<int> EffectsTabComponent::panelArea() const
{
    return getLocalBounds().reduced (layout::pageMargin).withTrimmedLeft (metrics::slotColumnWidth + metrics::columnGap);
}

juce::Rectangle<int> EffectsTabComponent::centredBounds (const EffectTypeInfo& row) const
{
    const auto area = panelArea();
    // The card round the panel stays inside the area too, or its top and bottom are cut.
    const auto inner = area.reduced (metrics::cardMargin);
    // The panel takes its type's editor size, clipped to the area less the card margin on each
    // side. Example: a 600x400 editor in a 500x500 area with margin 10 gets 480x400, centred.
    return area.withSizeKeepingCentre (juce::jmin (row.editorWidth, inner.getWidth()), juce::jmin (row.editorHeight, inner.getHeight()));
}

// Places the heading, then numSlots rows of type box, gap and select button, with a row gap under
// each row.
void EffectsTabComponent::placeChain (layout::Carver& column, juce::Label& heading, int firstEntry)
{
    heading.setBounds (column.top (layout::titleHeight));
    column.skipTop (metrics::headingGap);
    for (int i = firstEntry; i < firstEntry + EffectChain::numSlots; ++i)
    {
        layout::Carver row (column.top (metrics::rowHeight));
        // A null entry leaves its row empty but still takes the row's height, so later rows stay
        // in place.
        if (auto& entry = entries[(size_t) i])
        {
            entry->typeBox.setBounds (row.left (metrics::typeBoxWidth));
            row.skipLeft (metrics::rowGap);
            entry->selectButton.setBounds (row.left (metrics::buttonWidth));
        }
        column.skipTop (metrics::rowGap);
    }
}

void EffectsTabComponent::resized()
{
    // Each element and gap takes what it needs from the top of what is left, or all of it.
    layout::Carver column (slotColumn());
    placeChain (column, sendLabel, 0);
    column.skipTop (metrics::chainGap);
    postMasterToggle.setBounds (column.top (metrics::rowHeight));
    column.skipTop (metrics::rowGap);
    sendLevelSlider->setBounds (column.top (metrics::rowHeight));
    column.skipTop (metrics::sendGap);
    placeChain (column, masterLabel, EffectChain::numSlots);

    hintLabel.setBounds (panelArea());
    // The area may have changed, so the shown panel is recentred.
    if (auto* panel = shownPanel())
        panel->setBounds (centredBounds (EffectFactory::types()[(size_t) shownType()]));
}

void EffectsTabComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    // Shades the slot column, with corners rounded by the same amount it is expanded.
    g.fillRoundedRectangle (slotColumn().expanded (metrics::columnShade).toFloat(), (float) metrics::columnShade);

    // A zero-width rectangle at the panel area's left edge, moved dividerInset px left, gives a
    // vertical divider line.
    const auto divider = panelArea().withWidth (0).translated (-metrics::dividerInset, 0).toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawLine ({ divider.getTopLeft(), divider.getBottomLeft() }, 1.0f);

    if (shownPanel() == nullptr)
        return;

    // The card is the panel's bounds grown by the card margin. A shadow shrunk by 2 and shifted 4
    // down is drawn first, then the fill, then a brighter outer and a fainter inner outline.
    const auto card = centredBounds (EffectFactory::types()[(size_t) shownType()]).expanded (metrics::cardMargin).toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (card.reduced (2.0f).translated (0.0f, 4.0f), metrics::cardCorner + 2.0f);
    g.setColour (juce::Colour (0xeb1a1a2b));
    g.fillRoundedRectangle (card, metrics::cardCorner);
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    g.drawRoundedRectangle (card.reduced (0.5f), metrics::cardCorner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawRoundedRectangle (card.reduced (1.5f), metrics::cardCorner - 1.0f, 1.0f);
}
