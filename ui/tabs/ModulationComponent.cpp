/*
 * Lays out a table of modulation slots, one row each, with a type box, a module and a param menu
 * that together pick the slot's target, and either LFO or envelope settings depending on the type.
 * The target parameter's choice list is split into groups: a source, resonator or effect slot by
 * its id prefix, the matrix, or the text before the id's first underscore. Choosing a module fills
 * the param menu and writes the chosen target back through a ParameterAttachment; a parameter
 * change comes back through syncTarget, with the row's updating flag keeping the menus'
 * programmatic changes from writing again. The param menu hides a slot type's parameters unless
 * that type is chosen.
 */
#include "ui/tabs/ModulationComponent.h"

#include "engine/BrisquellAudioProcessor.h"
#include "engine/EffectChain.h"
#include "engine/ModSlot.h"
#include "engine/ResonatorSlot.h"
#include "engine/SourceSlot.h"
#include "modules/resonators/FeedbackMatrix.h"
#include "modules/resonators/ResonatorFactory.h"
#include "ui/ControlBinding.h"
#include "ui/Layout.h"

namespace
{
// A place targets live in that has a type: a source, resonator or effect slot. Its own
// parameters are "<prefix>_<name>", its types' "<prefix>_<type>_<name>".
struct TargetScope
{
    // name is the group name shown in the module menu, prefix starts every parameter id of the
    // slot, typeId is the slot's type choice parameter.
    juce::String name, prefix, typeId;
    bool resonator = false; // the type box shows labels; the ids carry the factory's ids
};

const std::vector<TargetScope>& targetScopes()
{
    // Built on first use, in order: sources, resonators, bus chain slots, master chain slots; the
    // function-local static is initialised once.
    static const std::vector<TargetScope> scopes = [] {
        std::vector<TargetScope> list;
        for (int i = 0; i < SourceSlot::numSlots; ++i)
        {
            const auto prefix = SourceSlot::slotPrefix (i);
            list.push_back ({ "Source " + juce::String (i), prefix, SourceSlot::typeId (prefix) });
        }
        for (int k = 0; k < ResonatorSlot::numSlots; ++k)
        {
            const auto prefix = ResonatorSlot::slotPrefix (k);
            list.push_back ({ "Resonator " + juce::String (k), prefix, ResonatorSlot::typeId (prefix), true });
        }
        for (auto [chainName, chain] : { std::pair { "Bus FX ", BrisquellAudioProcessor::busChainPrefix },
                                         std::pair { "Master FX ", BrisquellAudioProcessor::masterChainPrefix } })
            for (int j = 0; j < EffectChain::numSlots; ++j)
            {
                const auto prefix = EffectChain::slotPrefix (chain, j);
                // Effect scope names join the chain label and slot number, as "Bus FX " + j.
                list.push_back ({ chainName + juce::String (j), prefix, EffectChain::typeId (prefix) });
            }
        return list;
    }();
    return scopes;
}

const TargetScope* scopeOfId (const juce::String& id)
{
    for (const auto& scope : targetScopes())
        if (id.startsWith (scope.prefix + "_"))
            return &scope;
    return nullptr;
}

const TargetScope* scopeNamed (const juce::String& name)
{
    // Maps a module menu group back to its scope, since groups of slots are named by the scope's
    // name.
    for (const auto& scope : targetScopes())
        if (scope.name == name)
            return &scope;
    return nullptr;
}

struct Columns
{
    juce::Rectangle<int> number, type, module, param, settings;
};

// The table's columns across one strip of it: a row, or the header.
Columns columnsIn (juce::Rectangle<int> strip)
{
    namespace metrics = layout::modulation;
    // Carved left to right in a fixed order; paint uses the same split for the header so headings
    // sit over their columns.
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
    // The order matches metrics::lfoWidths index by index in resized.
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
        // syncToggle also appears in lfoControls; detaching it twice does no harm.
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
    // "None" gets a group of its own so clearing a target stays one menu choice.
    if (id == "None")
        return "None";
    if (const auto* scope = scopeOfId (id))
        return scope->name;
    if (id.startsWith (FeedbackMatrix::idPrefix))
        return "Matrix";
    // Anything else groups by the text before its first underscore, or the whole id when it has
    // none.
    return id.upToFirstOccurrenceOf ("_", false, false);
}

void ModulationComponent::buildTargetGroups()
{
    targetGroups.clear();
    // Slot 0's target list is read as the list for every row; if it is missing or not a choice
    // parameter the groups stay empty and the menus have nothing to offer.
    auto* list = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ModSlot::parameterId (0, "target")));
    if (list == nullptr)
        return;

    for (int i = 0; i < list->choices.size(); ++i)
    {
        const auto& id = list->choices[i];
        // An entry keeps its index in the full choice list, which is what writeTarget stores; its
        // text stays "None" unless the id names a parameter.
        TargetEntry entry { "None", i, id };
        if (id != "None")
            if (auto* p = state.getParameter (id))
                entry.text = p->getName (64);

        const auto name = groupNameOf (id);
        auto group = std::find_if (targetGroups.begin(), targetGroups.end(), [&] (const TargetGroup& g) { return g.name == name; });
        // Groups keep the order in which their first member appears in the choice list.
        if (group == targetGroups.end())
        {
            targetGroups.push_back ({ name, {} });
            group = std::prev (targetGroups.end());
        }
        group->targets.push_back (entry);
    }
}

juce::String ModulationComponent::chosenTypeId (const juce::String& groupName) const
{
    const auto* scope = scopeNamed (groupName);
    // Groups with no matching scope or no type choice parameter give an empty id.
    auto* typeChoice = scope != nullptr ? dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (scope->typeId)) : nullptr;
    if (typeChoice == nullptr)
        return {};

    const int index = typeChoice->getIndex();
    // Non-resonator type boxes list the type ids themselves; resonator boxes list labels, so the
    // index is mapped through the factory's types.
    if (! scope->resonator)
        return typeChoice->choices[index];
    const auto& types = ResonatorFactory::types();
    return index >= 0 && index < (int) types.size() ? juce::String (types[(size_t) index].id) : juce::String();
}

bool ModulationComponent::shouldShowParam (const juce::String& groupName, const juce::String& id) const
{
    const auto* scope = scopeNamed (groupName);
    // Groups that are not slots, and slots without a type parameter, list every parameter.
    if (scope == nullptr || state.getParameter (scope->typeId) == nullptr)
        return true;

    // The slot's own parameters always show; a type's only while that type is chosen.
    const auto rest = id.substring (scope->prefix.length() + 1);
    // For prefix p, p_gain has no underscore after the prefix and always shows; p_T_x is a type
    // parameter.
    if (! rest.containsChar ('_'))
        return true;

    const auto typeId = chosenTypeId (groupName);
    // An unknown type or "Off" hides every type parameter of the slot.
    if (typeId.isEmpty() || typeId == "Off")
        return false;
    return id.startsWith (scope->prefix + "_" + typeId + "_");
}

void ModulationComponent::buildRow (Row& row, int k)
{
    row.slot = k;
    row.indexLabel.setText (juce::String (k), juce::dontSendNotification);
    row.indexLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (row.indexLabel);

    // Both control sets must exist before applyVisibility hides one of them.
    addTypeBox (row);
    addTargetMenus (row);
    addLfoControls (row);
    addEnvelopeControls (row);
    applyVisibility (row);
}

void ModulationComponent::addStyled (juce::Component& control)
{
    // Every control styled here is detached again in the destructor.
    control.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (control);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> ModulationComponent::addChoiceBox (Row& row, juce::ComboBox& box,
                                                                                                           const char* name)
{
    addStyled (box);
    return attachChoices (state, ModSlot::parameterId (row.slot, name), box);
}

std::unique_ptr<qorl::QorlSlider> ModulationComponent::addBar (Row& row, const char* name, const char* text)
{
    auto slider = std::make_unique<qorl::QorlSlider> (state, ModSlot::parameterId (row.slot, name), text);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    addStyled (*slider);
    return slider;
}

void ModulationComponent::addTypeBox (Row& row)
{
    row.typeAttachment = addChoiceBox (row, row.typeBox, "type");
    // The LFO and envelope sets share the settings column, so the switch relays it out as well as
    // showing the other set; capturing row by reference holds since rows is a fixed array member.
    row.typeBox.onChange = [this, &row] {
        applyVisibility (row);
        resized();
    };
}

void ModulationComponent::addTargetMenus (Row& row)
{
    // Item ids are group index + 1 because a ComboBox uses 0 for no selection; a group with an
    // empty name is left out but keeps its index.
    for (size_t g = 0; g < targetGroups.size(); ++g)
        if (targetGroups[g].name.isNotEmpty())
            row.moduleBox.addItem (targetGroups[g].name, (int) g + 1);
    addStyled (row.moduleBox);
    addStyled (row.paramBox);
    row.paramBox.onChange = [this, &row] {
        // Suppressed while syncTarget or moduleChanged fill the menu, so refilling never writes a
        // target by itself.
        if (! row.updating)
            writeTarget (row);
    };
    row.moduleBox.onChange = [this, &row] { moduleChanged (row); };

    if (auto* target = state.getParameter (ModSlot::parameterId (row.slot, "target")))
    {
        row.targetAttachment = std::make_unique<juce::ParameterAttachment> (
            *target, [this, &row] (float value) { syncTarget (row, value); }, nullptr);
        // Sets the menus to the parameter's current target right away.
        row.targetAttachment->sendInitialUpdate();
    }
}

void ModulationComponent::addLfoControls (Row& row)
{
    row.shapeAttachment = addChoiceBox (row, row.shapeBox, "shape");
    row.rateSlider = addBar (row, "rate", "Rate");
    addStyled (row.syncToggle);
    // Attached only when the slot has a sync parameter.
    row.syncAttachment = attachIfPresent (state, ModSlot::parameterId (row.slot, "sync"), row.syncToggle);
    row.syncRateAttachment = addChoiceBox (row, row.syncRateBox, "syncrate");
    row.depthSlider = addBar (row, "depth", "Depth");
    row.depthSlider->getProperties().set ("drawFromCentre", true);
}

void ModulationComponent::addEnvelopeControls (Row& row)
{
    row.attackSlider = addBar (row, "attack", "A");
    row.decaySlider = addBar (row, "decay", "D");
    row.sustainSlider = addBar (row, "sustain", "S");
    row.releaseSlider = addBar (row, "release", "R");
    row.amountSlider = addBar (row, "amount", "Amt");
    row.polarityAttachment = addChoiceBox (row, row.polarityBox, "polarity");
}

void ModulationComponent::applyVisibility (Row& row)
{
    const bool envelope = row.isEnvelope();
    // Exactly one set shows: envelope controls for an envelope type, LFO controls otherwise.
    for (auto* c : row.envelopeControls())
        c->setVisible (envelope);
    for (auto* c : row.lfoControls())
        c->setVisible (! envelope);
}

void ModulationComponent::fillParamMenu (Row& row, int g, int alwaysListed)
{
    // Cleared without notification so the param box's onChange does not fire mid-fill.
    row.paramBox.clear (juce::dontSendNotification);
    const auto& group = targetGroups[(size_t) g];
    for (size_t e = 0; e < group.targets.size(); ++e)
    {
        const auto& entry = group.targets[e];
        // The forced entry is the current target, kept listed even while its slot's type is not
        // chosen so the menu can still show it.
        const bool listed = (int) e == alwaysListed || shouldShowParam (group.name, entry.id);
        // Item id e + 1 keeps the entry's index in its group recoverable in writeTarget.
        if (listed && entry.text.isNotEmpty())
            row.paramBox.addItem (entry.text, (int) e + 1);
    }
}

void ModulationComponent::writeTarget (Row& row)
{
    // With nothing selected the id is 0, giving -1 and returning below.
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

    // The flag keeps the refill from writing; the write happens once, after it.
    row.updating = true;
    fillParamMenu (row, g, -1);
    // Choosing a module retargets straight away to its first listed parameter; an empty menu
    // leaves the selected id at 0 and writeTarget writes nothing.
    if (row.paramBox.getNumItems() > 0)
        row.paramBox.setSelectedId (row.paramBox.getItemId (0), juce::dontSendNotification);
    row.updating = false;
    writeTarget (row);
}

void ModulationComponent::syncTarget (Row& row, float value)
{
    // The attachment gives the choice index as a float, so it is rounded back to an index.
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
            // The current entry is forced into the list in case its slot's type is not chosen.
            fillParamMenu (row, (int) g, (int) e);
            row.paramBox.setSelectedId ((int) e + 1, juce::dontSendNotification);
            row.updating = false;
            // A value matching no entry leaves both menus as they were.
            return;
        }
    }
}

void ModulationComponent::resized()
{
    namespace metrics = layout::modulation;
    layout::Carver area (getLocalBounds().reduced (layout::pageMargin));
    area.skipTop (metrics::headerHeight);
    // Rows share the height left under the header but never shrink below minRowHeight; too many
    // rows for the window run past its bottom.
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
            // Envelope controls share the settings width evenly, each at least minEnvelopeWidth.
            const int w = juce::jmax (metrics::minEnvelopeWidth, columns.settings.getWidth() / metrics::envelopeControls);
            for (auto* c : row.envelopeControls())
                c->setBounds (cell (settings.left (w)));
        }
        else
        {
            // Their widths in proportion, stretched to fill a wide window rather than leaving an
            // empty band at the right.
            auto controls = row.lfoControls();
            int total = 0;
            for (auto width : metrics::lfoWidths)
                total += width;
            // Never below 1, so a narrow window keeps base widths and clips rather than squeezing;
            // if the widths sum to 400 and settings are 600 px, each width grows by 1.5.
            const auto stretch = juce::jmax (1.0, (double) columns.settings.getWidth() / (double) total);
            for (size_t i = 0; i < controls.size(); ++i)
                controls[i]->setBounds (cell (settings.left ((int) (metrics::lfoWidths[i] * stretch))));
        }
    }
}

void ModulationComponent::paint (juce::Graphics& g)
{
    namespace metrics = layout::modulation;
    // The number column has no heading; the others use the row column split.
    const auto header = getLocalBounds().reduced (layout::pageMargin).removeFromTop (metrics::headingHeight);
    const auto columns = columnsIn (header);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (12.0f));
    auto heading = [&] (const char* text, juce::Rectangle<int> c) { g.drawText (text, c, juce::Justification::centredLeft, true); };
    heading ("Type", columns.type);
    heading ("Module", columns.module);
    heading ("Param", columns.param);
    // Capped so the Settings heading does not span the whole stretched column.
    heading ("Settings", columns.settings.withWidth (juce::jmin (columns.settings.getWidth(), metrics::settingsHeadingWidth)));
}
