#include "ui/tabs/ModulationComponent.h"

#include "ui/Layout.h"

#include "modules/resonators/ResonatorFactory.h"
#include "ui/ControlBinding.h"

namespace
{
juce::String slotParameterId (int slot, const char* name)
{
    return "mod" + juce::String (slot) + "_" + name;
}

// The longest run of digits directly after the prefix.
juce::String digitsAfter (const juce::String& id, int prefixLength)
{
    return id.substring (prefixLength).initialSectionContainingOnly ("0123456789");
}

struct Columns
{
    juce::Rectangle<int> number, type, module, param, settings;
};

// The table's columns across one strip of it: a row, or the header.
Columns columnsIn (juce::Rectangle<int> strip)
{
    namespace metrics = layout::modulation;
    layout::Carver across (strip);
    Columns c;
    c.number = across.left (metrics::numberWidth);
    c.type = across.left (metrics::typeWidth);
    c.module = across.left (metrics::moduleWidth);
    c.param = across.left (metrics::paramWidth);
    c.settings = across.rest();
    return c;
}

juce::Rectangle<int> cell (juce::Rectangle<int> column)
{
    return column.reduced (layout::controlInset);
}
} // namespace

std::vector<juce::Component*> ModulationComponent::Row::lfoControls()
{
    return { &shapeBox, rateSlider.get(), &syncToggle, &syncRateBox, depthSlider.get() };
}

std::vector<juce::Component*> ModulationComponent::Row::envelopeControls()
{
    return { attackSlider.get(), decaySlider.get(), sustainSlider.get(), releaseSlider.get(), amountSlider.get(), &polarityBox };
}

ModulationComponent::ModulationComponent (juce::AudioProcessorValueTreeState& s) : state (s)
{
    buildTargetGroups();
    for (int k = 0; k < numRows; ++k)
        buildRow (rows[(size_t) k], k);
    resized();
}

ModulationComponent::~ModulationComponent()
{
    // The look-and-feel is declared after the rows, so it goes first: let go of it here.
    for (auto& row : rows)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &row.typeBox, &row.moduleBox, &row.paramBox, &row.syncToggle })
            c->setLookAndFeel (nullptr);
        for (auto* c : row.lfoControls())
            c->setLookAndFeel (nullptr);
        for (auto* c : row.envelopeControls())
            c->setLookAndFeel (nullptr);
    }
}

juce::String ModulationComponent::groupNameOf (const juce::String& id)
{
    if (id == "None")
        return "None";
    if (id.startsWith ("master_fx"))
        return "Master FX " + digitsAfter (id, 9);
    if (id.startsWith ("bus_fx"))
        return "Bus FX " + digitsAfter (id, 6);
    if (id.startsWith ("src"))
        return "Source " + digitsAfter (id, 3);
    if (id.startsWith ("res"))
        return "Resonator " + digitsAfter (id, 3);
    if (id.startsWith ("mtx_"))
        return "Matrix";
    return id.upToFirstOccurrenceOf ("_", false, false);
}

void ModulationComponent::buildTargetGroups()
{
    targetGroups.clear();
    auto* list = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("mod0_target"));
    if (list == nullptr)
        return;

    for (int i = 0; i < list->choices.size(); ++i)
    {
        const auto& id = list->choices[i];
        TargetEntry entry { "None", i, id };
        if (id != "None")
            if (auto* p = state.getParameter (id))
                entry.text = p->getName (64);

        const auto name = groupNameOf (id);
        auto group = std::find_if (targetGroups.begin(), targetGroups.end(), [&] (const TargetGroup& g) { return g.name == name; });
        if (group == targetGroups.end())
        {
            targetGroups.push_back ({ name, {} });
            group = std::prev (targetGroups.end());
        }
        group->targets.push_back (entry);
    }
}

bool ModulationComponent::shouldShowParam (const juce::String& groupName, const juce::String& id) const
{
    juce::String prefix;
    if (groupName.startsWith ("Bus FX "))
        prefix = "bus_fx" + groupName.substring (7).trim();
    else if (groupName.startsWith ("Master FX "))
        prefix = "master_fx" + groupName.substring (10).trim();
    else if (groupName.startsWith ("Resonator "))
        prefix = "res" + groupName.substring (10).trim();
    else if (groupName.startsWith ("Source "))
        prefix = "src" + groupName.substring (7).trim();
    else
        return true;

    const auto rest = id.substring (prefix.length() + 1);
    if (! rest.containsChar ('_'))
        return true;

    auto* typeChoice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (prefix + "_type"));
    if (typeChoice == nullptr)
        return true;

    const int index = typeChoice->getIndex();
    juce::String typeName;
    if (prefix.startsWith ("res"))
    {
        // The resonator menu shows display labels; identifiers carry the type's id.
        const auto& types = ResonatorFactory::types();
        if (index >= 0 && index < (int) types.size())
            typeName = types[(size_t) index].id;
    }
    else
    {
        typeName = typeChoice->choices[index];
    }

    if (typeName.isEmpty() || typeName == "Off")
        return false;
    return id.startsWith (prefix + "_" + typeName + "_");
}

void ModulationComponent::buildRow (Row& row, int k)
{
    row.slot = k;
    auto add = [this] (juce::Component& c) { addAndMakeVisible (c); };
    auto styled = [this, &add] (juce::Component& c) {
        c.setLookAndFeel (&lookAndFeel);
        add (c);
    };

    row.indexLabel.setText (juce::String (k), juce::dontSendNotification);
    row.indexLabel.setJustificationType (juce::Justification::centred);
    add (row.indexLabel);

    row.typeBox.addItemList ({ "LFO", "ADSR" }, 1);
    styled (row.typeBox);
    row.typeAttachment = attachIfPresent (state, slotParameterId (k, "type"), row.typeBox);
    row.typeBox.onChange = [this, &row] {
        applyVisibility (row);
        resized();
    };

    for (size_t g = 0; g < targetGroups.size(); ++g)
        if (targetGroups[g].name.isNotEmpty())
            row.moduleBox.addItem (targetGroups[g].name, (int) g + 1);
    styled (row.moduleBox);
    styled (row.paramBox);
    row.paramBox.onChange = [this, &row] {
        if (! row.updating)
            writeTarget (row);
    };
    row.moduleBox.onChange = [this, &row] { moduleChanged (row); };

    if (auto* target = state.getParameter (slotParameterId (k, "target")))
    {
        row.targetAttachment = std::make_unique<juce::ParameterAttachment> (
            *target, [this, &row] (float value) { syncTarget (row, value); }, nullptr);
        row.targetAttachment->sendInitialUpdate();
    }

    row.shapeBox.addItemList ({ "Sine", "Tri", "Square", "Saw Up", "Saw Dn" }, 1);
    styled (row.shapeBox);
    row.shapeAttachment = attachIfPresent (state, slotParameterId (k, "shape"), row.shapeBox);

    auto bar = [this, &styled, k] (const char* id, const char* name) {
        auto slider = std::make_unique<qorl::QorlSlider> (state, slotParameterId (k, id), name);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        styled (*slider);
        return slider;
    };

    row.rateSlider = bar ("rate", "Rate");
    styled (row.syncToggle);
    row.syncAttachment = attachIfPresent (state, slotParameterId (k, "sync"), row.syncToggle);
    row.syncRateBox.addItemList ({ "1/1", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T" }, 1);
    styled (row.syncRateBox);
    row.syncRateAttachment = attachIfPresent (state, slotParameterId (k, "syncrate"), row.syncRateBox);
    row.depthSlider = bar ("depth", "Depth");
    row.depthSlider->getProperties().set ("drawFromCentre", true);

    row.attackSlider = bar ("attack", "A");
    row.decaySlider = bar ("decay", "D");
    row.sustainSlider = bar ("sustain", "S");
    row.releaseSlider = bar ("release", "R");
    row.amountSlider = bar ("amount", "Amt");
    row.polarityBox.addItemList ({ "-", "+" }, 1);
    styled (row.polarityBox);
    row.polarityAttachment = attachIfPresent (state, slotParameterId (k, "polarity"), row.polarityBox);

    applyVisibility (row);
}

void ModulationComponent::applyVisibility (Row& row)
{
    const bool envelope = row.isEnvelope();
    for (auto* c : row.envelopeControls())
        c->setVisible (envelope);
    for (auto* c : row.lfoControls())
        c->setVisible (! envelope);
}

void ModulationComponent::fillParamMenu (Row& row, int g, int alwaysListed)
{
    row.paramBox.clear (juce::dontSendNotification);
    const auto& group = targetGroups[(size_t) g];
    for (size_t e = 0; e < group.targets.size(); ++e)
    {
        const auto& entry = group.targets[e];
        const bool listed = (int) e == alwaysListed || shouldShowParam (group.name, entry.id);
        if (listed && entry.text.isNotEmpty())
            row.paramBox.addItem (entry.text, (int) e + 1);
    }
}

void ModulationComponent::writeTarget (Row& row)
{
    const int g = row.moduleBox.getSelectedId() - 1;
    const int e = row.paramBox.getSelectedId() - 1;
    if (row.targetAttachment == nullptr || g < 0 || g >= (int) targetGroups.size())
        return;
    const auto& targets = targetGroups[(size_t) g].targets;
    if (e < 0 || e >= (int) targets.size())
        return;
    // The attachment writes begin, value and end only when the value differs.
    row.targetAttachment->setValueAsCompleteGesture ((float) targets[(size_t) e].index);
}

void ModulationComponent::moduleChanged (Row& row)
{
    const int g = row.moduleBox.getSelectedId() - 1;
    if (row.updating || g < 0 || g >= (int) targetGroups.size())
        return;

    row.updating = true;
    fillParamMenu (row, g, -1);
    if (row.paramBox.getNumItems() > 0)
        row.paramBox.setSelectedId (row.paramBox.getItemId (0), juce::dontSendNotification);
    row.updating = false;
    writeTarget (row);
}

void ModulationComponent::syncTarget (Row& row, float value)
{
    const int t = juce::roundToInt (value);
    for (size_t g = 0; g < targetGroups.size(); ++g)
    {
        const auto& targets = targetGroups[g].targets;
        for (size_t e = 0; e < targets.size(); ++e)
        {
            if (targets[e].index != t)
                continue;
            row.updating = true;
            row.moduleBox.setSelectedId ((int) g + 1, juce::dontSendNotification);
            fillParamMenu (row, (int) g, (int) e);
            row.paramBox.setSelectedId ((int) e + 1, juce::dontSendNotification);
            row.updating = false;
            return;
        }
    }
}

void ModulationComponent::resized()
{
    namespace metrics = layout::modulation;
    layout::Carver area (getLocalBounds().reduced (layout::pageMargin));
    area.skipTop (metrics::headerHeight);
    const int rowHeight = juce::jmax (metrics::minRowHeight, area.rest().getHeight() / numRows);

    for (auto& row : rows)
    {
        const auto columns = columnsIn (area.top (rowHeight));
        row.indexLabel.setBounds (columns.number.reduced (0, layout::controlInset));
        row.typeBox.setBounds (cell (columns.type));
        row.moduleBox.setBounds (cell (columns.module));
        row.paramBox.setBounds (cell (columns.param));

        layout::Carver settings (columns.settings);
        if (row.isEnvelope())
        {
            const int w = juce::jmax (metrics::minEnvelopeWidth, columns.settings.getWidth() / metrics::envelopeControls);
            for (auto* c : row.envelopeControls())
                c->setBounds (cell (settings.left (w)));
        }
        else
        {
            auto controls = row.lfoControls();
            for (size_t i = 0; i < controls.size(); ++i)
                controls[i]->setBounds (cell (settings.left (metrics::lfoWidths[i])));
        }
    }
}

void ModulationComponent::paint (juce::Graphics& g)
{
    namespace metrics = layout::modulation;
    const auto header = getLocalBounds().reduced (layout::pageMargin).removeFromTop (metrics::headingHeight);
    const auto columns = columnsIn (header);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (12.0f));
    auto heading = [&] (const char* text, juce::Rectangle<int> c) { g.drawText (text, c, juce::Justification::centredLeft, true); };
    heading ("Type", columns.type);
    heading ("Module", columns.module);
    heading ("Param", columns.param);
    heading ("Settings", columns.settings.withWidth (juce::jmin (columns.settings.getWidth(), metrics::settingsHeadingWidth)));
}
