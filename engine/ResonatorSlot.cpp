/*
 * Builds a resonator slot's parameters from a four-row table (type, global, global frequency,
 * level), followed by every resonator type's own parameters under a per-type prefix. It keeps one
 * instance of each type, so switching type only changes an index. checkParameters runs per
 * sub-block: it clamps the selected type, gives it either the slot's global frequency or the
 * voice's note frequency, and ramps the level gain when the level moves.
 */
#include "engine/ResonatorSlot.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"
#include "modules/resonators/ModalResonator.h"
#include "modules/resonators/ResonatorFactory.h"

namespace
{
juce::String levelToText (float value, int)
{
    // At or below -59.95 dB the value would show as -60.0 at one decimal, the floor of the level
    // range, so it reads as -inf dB.
    return value <= -59.95f ? juce::String ("-inf dB") : juce::String (value, 1) + " dB";
}

float textToLevel (const juce::String& text)
{
    // Any text naming inf maps back to the range's floor, -60.
    return text.containsIgnoreCase ("inf") ? -60.0f : text.getFloatValue();
}

enum Key : int { typeKey, globalKey, globalFreqKey, levelKey, keyCount };

// The type starts on "Block" (the first row if the factory had none).
std::array<brisquell::ParameterSpec, keyCount> slotTable()
{
    using namespace brisquell;
    return { {
        choice (typeKey, "type", " Type", &ResonatorFactory::typeChoices, juce::jmax (0, ResonatorFactory::indexOf ("Block"))),
        toggle (globalKey, "global", " Global", false),
        continuous (globalFreqKey, "globalFreq", " Global Freq", { 20.0f, 2000.0f, 0.1f, 0.3f }, 110.0f),
        continuous (levelKey, "level", " Level", { -60.0f, 12.0f, 0.01f, 1.0f }, 0.0f, "", levelToText, textToLevel),
    } };
}
} // namespace

ResonatorSlot::ResonatorSlot()
{
    for (const auto& row : ResonatorFactory::types())
    {
        resonators.push_back (row.create());
        // modal runs parallel to resonators, null where a type is not a ModalResonator, so
        // selectedModal can use the same index.
        modal.push_back (dynamic_cast<ModalResonator*> (resonators.back().get()));
    }
}

juce::String ResonatorSlot::typeId (const juce::String& prefix)
{
    return brisquell::makeId (prefix, slotTable()[typeKey].name);
}

juce::String ResonatorSlot::globalId (const juce::String& prefix)
{
    return brisquell::makeId (prefix, slotTable()[globalKey].name);
}

juce::String ResonatorSlot::globalFreqId (const juce::String& prefix)
{
    return brisquell::makeId (prefix, slotTable()[globalFreqKey].name);
}

juce::String ResonatorSlot::levelId (const juce::String& prefix)
{
    return brisquell::makeId (prefix, slotTable()[levelKey].name);
}

void ResonatorSlot::addParameters (ParameterList& params, const juce::String& prefix)
{
    brisquell::addParameters (params, slotTable(), prefix, 0);

    // A temporary instance of each type adds the layout; the slot's own instances bind to those
    // ids later in assignParameters.
    for (const auto& row : ResonatorFactory::types())
        row.create()->addParametersToLayout (params, perTypePrefix (prefix, row.id));
}

void ResonatorSlot::assignParameters (ParamSource& source, const juce::String& prefix)
{
    brisquell::bindRawValues (std::array { &typeValue, &globalValue, &globalFreqValue, &levelValue }, slotTable(), source, prefix);

    const auto& rows = ResonatorFactory::types();
    // Relies on resonators being built from the same factory list in the same order, so rows[j].id
    // names resonators[j].
    for (size_t j = 0; j < resonators.size(); ++j)
        resonators[j]->assignParameters (source, perTypePrefix (prefix, rows[j].id));
}

void ResonatorSlot::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& resonator : resonators)
        resonator->prepare (spec);
    // A 10 ms level ramp: at 48 kHz, 480 samples.
    levelGain.reset ((int) std::floor (0.01 * spec.sampleRate));
    // Settles on the old target so no ramp is in flight at the new rate; clearing levelPrimed
    // makes the next check set the level without a ramp.
    levelGain.setCurrentAndTargetValue (levelGain.getTargetValue());
    levelPrimed = false;
}

void ResonatorSlot::checkParameters()
{
    if (typeValue == nullptr)
        return;

    // A stored choice past the last type selects the last instance rather than reading out of
    // range.
    index = juce::jlimit (0, (int) resonators.size() - 1, (int) typeValue->load());
    isGlobal = globalValue != nullptr && globalValue->load() > 0.5f;

    auto& resonator = selected();
    // A global slot runs at its own frequency parameter; otherwise it follows the voice's note
    // frequency.
    resonator.noteFrequency = isGlobal && globalFreqValue != nullptr ? globalFreqValue->load() : noteFrequency;
    resonator.checkParameters();

    if (levelValue == nullptr)
        return;

    // Checked every sub-block: the power only when the level moved.
    const auto level = levelValue->load();
    // Exact comparison: levelSeen starts as NaN, but levelPrimed already forces the first pass
    // through.
    if (levelPrimed && level == levelSeen)
        return;
    levelSeen = level;
    const auto gain = brisquell::decibelsToGain (level);
    // After the first pass, changes glide over the 10 ms ramp; the first one after prepare jumps
    // straight to the gain.
    if (levelPrimed)
        levelGain.setTargetValue (gain);
    else
    {
        levelGain.setCurrentAndTargetValue (gain);
        levelPrimed = true;
    }
}
