/*
 * Describes each modulation slot's thirteen parameters with one table and holds the slot's
 * per-block arithmetic. ModEngine declares the parameters through addParameters, calls bind once
 * they exist and reset on prepare. Each block it then calls lfoOffset or the static envelope
 * helpers. Those helpers take the envelope and its last value as arguments rather than using the
 * slot's own.
 */
#include "engine/ModSlot.h"

#include "core/ParameterTable.h"
#include "engine/Lfo.h"

namespace
{
using namespace brisquell;

// Each key is its spec's position in slotTable, which bind relies on through slotTable[depthKey].
enum Key : int {
    targetKey,
    typeKey,
    shapeKey,
    rateKey,
    syncKey,
    syncRateKey,
    depthKey,
    attackKey,
    decayKey,
    sustainKey,
    releaseKey,
    amountKey,
    polarityKey,
    keyCount
};

// Built in enum order, so a saved choice index is the Shape value that shapeValue receives.
juce::StringArray lfoShapeChoices()
{
    juce::StringArray names;
    for (int shape = 0; shape < qorl::Lfo::numShapes; ++shape)
        names.add (qorl::Lfo::shapeName ((qorl::Lfo::Shape) shape));
    return names;
}

// Built in table order, so the saved index is the one syncRateBeats looks up.
juce::StringArray lfoSyncRateChoices()
{
    juce::StringArray names;
    for (const auto& rate : qorl::Lfo::syncRates)
        names.add (rate.name);
    return names;
}

// The target's choices are the layout's own list of targets, handed over when declaring.
constexpr std::array<ParameterSpec, keyCount> slotTable { {
    choice (targetKey, "target", " Target", "None", 0),
    choice (typeKey, "type", " Type", "LFO|ADSR", 0),
    choice (shapeKey, "shape", " Shape", lfoShapeChoices, 0),
    continuous (rateKey, "rate", " Rate", { 0.01f, 40.0f, 0.001f, 0.3f }, 1.0f),
    toggle (syncKey, "sync", " Sync", false),
    choice (syncRateKey, "syncrate", " Sync Rate", lfoSyncRateChoices, 2),
    continuous (depthKey, "depth", " Depth", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
    continuous (attackKey, "attack", " Attack", { 0.0f, 10.0f, 0.001f, 0.3f }, 0.01f),
    continuous (decayKey, "decay", " Decay", { 0.0f, 10.0f, 0.001f, 0.3f }, 0.1f),
    continuous (sustainKey, "sustain", " Sustain", { 0.0f, 1.0f, 0.001f, 1.0f }, 0.8f),
    continuous (releaseKey, "release", " Release", { 0.0f, 10.0f, 0.001f, 0.3f }, 0.2f),
    continuous (amountKey, "amount", " Amount", { 0.0f, 1.0f, 0.001f, 1.0f }, 1.0f),
    choice (polarityKey, "polarity", " Polarity", "-|+", 0),
} };
static_assert (keysInOrder (slotTable));

juce::String slotPrefix (int slot)
{
    return "mod" + juce::String (slot);
}

float read (const std::atomic<float>* value, float fallback = 0.0f) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}
} // namespace

juce::String ModSlot::parameterId (int slot, const char* name)
{
    return makeId (slotPrefix (slot), name);
}

void ModSlot::addParameters (ParameterList& params, int slot, const juce::StringArray& targets)
{
    const auto displayPrefix = "Mod " + juce::String (slot);
    for (const auto& spec : slotTable)
    {
        if (spec.key == targetKey)
            params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { makeId (slotPrefix (slot), spec.name), 0 },
                                                                            displayPrefix + spec.displayName, targets,
                                                                            (int) spec.defaultValue));
        else
            params.push_back (createParameter (spec, slotPrefix (slot), displayPrefix, 0));
    }
}

int ModSlot::truncatedIndex (const std::atomic<float>* value) noexcept
{
    const auto v = read (value, -1.0f);
    // The 1e9 bound keeps the int cast in range. 2.7 gives 2 and -0.5 gives 0, and a missing value
    // falls back to -1.
    return std::isfinite (v) && std::abs (v) < 1.0e9f ? (int) v : -1;
}

void ModSlot::bind (juce::AudioProcessorValueTreeState& tree, int slot)
{
    // The pointers are listed in the same order as Key.
    bindRawValues (
        std::array { &target, &type, &shape, &rate, &sync, &syncRate, &depth, &attack, &decay, &sustain, &release, &amount, &polarity },
        slotTable, tree, slotPrefix (slot));
    // Kept so effectiveDepth can compare the set value with the raw one, which ModEngine may have
    // modulated.
    depthParameter = tree.getParameter (parameterId (slot, slotTable[depthKey].name));
}

void ModSlot::reset (double sampleRate)
{
    // Phase 0, envelope idle at the new rate and its value 0, so the next block starts from rest.
    phase = 0.0f;
    envelope.setSampleRate (sampleRate);
    envelope.reset();
    envelopeValue = 0.0f;
}

float ModSlot::effectiveDepth() const noexcept
{
    const auto d = read (depth);
    if (depthParameter == nullptr)
        return d;

    // s is the set depth and r the raw one, both mapped to -1..1. With a set depth of -0.5 (s =
    // -0.5) and modulation raising the raw value to -0.3, magnitude = 0.5 + 0.2 = 0.7 and the
    // result is -0.7. An upward move therefore deepens a negative depth.
    const auto s = 2.0f * depthParameter->getValue() - 1.0f;
    const auto r = 2.0f * juce::jlimit (0.0f, 1.0f, depthParameter->getNormalisableRange().convertTo0to1 (d)) - 1.0f;
    const auto magnitude = juce::jlimit (0.0f, 1.0f, std::abs (s) + (r - s));
    return s < 0.0f ? -magnitude : magnitude;
}

float ModSlot::lfoOffset (double seconds, double bpm, double ppqPosition, bool isPlaying) noexcept
{
    const auto depthNow = effectiveDepth();
    const auto synced = read (sync) > 0.5f;
    // Out-of-range indices clamp to the table; the default index 2 is "1/4", one beat per cycle.
    const auto beats = qorl::Lfo::syncRateBeats (juce::jlimit (0, qorl::Lfo::numSyncRates - 1, truncatedIndex (syncRate)));

    if (synced && isPlaying)
    {
        // Locked to the host position: no phase of its own while the transport runs.
        phase = qorl::Lfo::wrapPhase (ppqPosition / beats);
    }
    else
    {
        const auto freeRate = (double) read (rate);
        // When synced but stopped, the rate comes from the tempo: 120 bpm at "1/8" (0.5 beats) is
        // 2 / 0.5 = 4 Hz. A free rate at or below 0 holds the phase.
        const auto hz = synced ? (bpm / 60.0) / std::max (beats, 0.0001) : (freeRate > 0.0 ? freeRate : 0.0);
        // The phase carries across blocks: at 4 Hz a 0.0107 s block adds about 0.043.
        phase = qorl::Lfo::wrapPhase ((double) phase + hz * seconds);
    }

    // A shape index of -1, or one beyond the enum, plays as a sine.
    return depthNow * qorl::Lfo::shapeValue (truncatedIndex (shape), phase);
}

void ModSlot::setEnvelopeTimes (juce::ADSR& envelope, std::atomic<float>* attack, std::atomic<float>* decay, std::atomic<float>* sustain,
                                std::atomic<float>* release) noexcept
{
    const juce::ADSR::Parameters wanted { std::max (read (attack), 0.0f), std::max (read (decay), 0.0f),
                                          juce::jlimit (0.0f, 1.0f, read (sustain)), std::max (read (release), 0.0f) };
    const auto& current = envelope.getParameters();
    // Setting the framework envelope's times recomputes its release rate from the
    // sustain level, so a note released mid-attack would fall at the wrong speed if the
    // times were set again every block; set them only when they change.
    if (current.attack != wanted.attack || current.decay != wanted.decay || current.sustain != wanted.sustain
        || current.release != wanted.release)
        envelope.setParameters (wanted);
}

float ModSlot::advanceEnvelope (juce::ADSR& envelope, float& lastValue, int numSamples) noexcept
{
    // An idle envelope reports 0 and stores it, whatever its last value was.
    if (! envelope.isActive())
        return lastValue = 0.0f;
    if (numSamples <= 0)
        return lastValue;

    // Most envelopes spend most blocks in sustain, where stepping every sample of every
    // voice would be the bulk of the per-voice cost. A step that leaves the value unchanged
    // means the envelope sits at a fixed point (sustain, or a stage too slow to move a
    // float), and every further step would return the same value: stop there.
    auto value = envelope.getNextSample();
    // The first sample was taken above, so the loop counts from 1 and never takes more than
    // numSamples steps in all.
    for (int i = 1; i < numSamples; ++i)
    {
        const auto next = envelope.getNextSample();
        if (next == value)
            break;
        value = next;
    }
    return lastValue = value;
}

float ModSlot::advanceEnvelopeReference (juce::ADSR& envelope, float& lastValue, int numSamples) noexcept
{
    if (! envelope.isActive())
        return lastValue = 0.0f;

    // A count of 0 or below leaves lastValue as it was.
    for (int i = 0; i < numSamples; ++i)
        lastValue = envelope.getNextSample();
    return lastValue;
}

float ModSlot::envelopeOffset (float env, float amount, float v, bool positive) noexcept
{
    // Amount is clamped to 0..1. With positive polarity, amount 1, v 0.3 and env 0, the offset is
    // 0.7, putting the target at the top of its range; at env 1 it is 0. Negative polarity with
    // the same values gives -0.3, taking the target to the bottom.
    const auto a = juce::jlimit (0.0f, 1.0f, amount);
    return positive ? (1.0f - env) * a * (1.0f - v) : -(1.0f - env) * a * v;
}
