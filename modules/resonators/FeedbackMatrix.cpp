/*
 * Builds the matrix's parameters, ids and texts, binds a matrix to a parameter source, and turns
 * the bound values into targets for its gain, level, pan and send smoothers. assignParameters must
 * come before checkParameters, which does nothing until the row values are bound; prepare sets the
 * ramp length and the DC coefficient, then resets. A check refreshes targets through
 * updateTargets, whose per-cell and per-row caches let unmoved values skip the conversions, then
 * lists each row's active columns for the mixing code in the header.
 */
#include "modules/resonators/FeedbackMatrix.h"

#include "core/EngineMath.h"
#include "core/ParameterTable.h"

namespace
{
// Appended to the text of a negative gain; textToGain reads its presence as the sign.
const juce::String phaseInvertedMark = juce::String::fromUTF8 ("\xc3\x98"); // "Ø"

using namespace brisquell;

juce::String gainText (float value, int)
{
    return FeedbackMatrix::gainToText (value);
}
float gainFromText (const juce::String& text)
{
    return FeedbackMatrix::textToGain (text);
}
juce::String sendText (float value, int)
{
    // At or below -59.9 the send reads -inf, matching the -60 dB floor of its range.
    return value <= -59.9f ? juce::String ("-inf") : juce::String (value, 1);
}

// Row r's gain from column c is "mtx_g_<r>_<c>", shown as "Mtx <r><-<c>"; its level, pan and
// send are "mtx_<name>_<r>", shown as "Res <r>" and the display name.
constexpr auto gainSpec = continuous (0, "g", "", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f, "", gainText, gainFromText);

enum RowKey : int { level, pan, send, rowCount };

constexpr std::array<ParameterSpec, rowCount> rowTable { {
    continuous (level, "level", " Level", { -60.0f, 6.0f, 0.01f, 1.0f }, 0.0f),
    continuous (pan, "pan", " Pan", { -1.0f, 1.0f, 0.001f, 1.0f }, 0.0f),
    continuous (send, "send", " Send", { -60.0f, 12.0f, 0.1f, 1.0f }, -60.0f, "dB", sendText),
} };
static_assert (keysInOrder (rowTable));

juce::String rowId (const ParameterSpec& spec, int row)
{
    // For example, the level of row 2 gets the id mtx_level_2.
    return juce::String (FeedbackMatrix::idPrefix) + spec.name + "_" + juce::String (row);
}
} // namespace

juce::String FeedbackMatrix::gainId (int row, int column)
{
    return juce::String (idPrefix) + gainSpec.name + "_" + juce::String (row) + "_" + juce::String (column);
}

juce::String FeedbackMatrix::levelId (int row)
{
    return rowId (rowTable[level], row);
}

juce::String FeedbackMatrix::panId (int row)
{
    return rowId (rowTable[pan], row);
}

juce::String FeedbackMatrix::sendId (int row)
{
    return rowId (rowTable[send], row);
}

juce::String FeedbackMatrix::gainToText (float value)
{
    if (std::abs (value) <= 0.0001f)
        return "-inf dB";
    // The magnitude maps linearly onto -60 to +6 dB: 0.5 gives 66 * 0.5 - 60 = -27 dB, and -0.5
    // gives the same text followed by the mark.
    auto text = juce::String (66.0f * std::abs (value) - 60.0f, 1) + " dB";
    return value < 0.0f ? text + " " + phaseInvertedMark : text;
}

float FeedbackMatrix::textToGain (const juce::String& text)
{
    if (text.containsIgnoreCase ("inf"))
        return 0.0f;
    // The inverse of gainToText: -27 dB gives (-27 + 60) / 66 = 0.5, held within 0 to 1.
    const auto magnitude = juce::jlimit (0.0f, 1.0f, (text.getFloatValue() + 60.0f) / 66.0f);
    return text.contains (phaseInvertedMark) ? -magnitude : magnitude;
}

void FeedbackMatrix::addParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& params)
{
    for (int r = 0; r < numRows; ++r)
    {
        const auto row = juce::String (r);
        for (int c = 0; c < numColumns; ++c)
            if (c != r + 4)
                params.push_back (createParameter (gainSpec, { gainId (r, c), 0 }, "Mtx " + row + "<-" + juce::String (c)));

        for (const auto& spec : rowTable)
            params.push_back (createParameter (spec, { rowId (spec, r), 0 }, "Res " + row + spec.displayName));
    }
}

void FeedbackMatrix::assignParameters (ParamSource& source)
{
    for (int r = 0; r < numRows; ++r)
    {
        for (int c = 0; c < numColumns; ++c)
        {
            // Cleared first so that the skipped cell stays null, which updateTargets reads as a
            // target of 0.
            gainValues[r][c] = nullptr;
            gainParameters[r][c] = nullptr;
            if (c == r + 4)
                continue;
            const auto id = gainId (r, c);
            gainValues[r][c] = source.getRawParameterValue (id);
            // The host value always comes from the tree: modulation is measured against it.
            gainParameters[r][c] = source.apvts != nullptr ? source.apvts->getParameter (id) : nullptr;
            // Null when the parameter is not an AudioParameterFloat; updateTargets then recomputes
            // that cell's target on every check.
            gainFloats[r][c] = dynamic_cast<juce::AudioParameterFloat*> (gainParameters[r][c]);
            seenGains[r][c].valid = false;
        }
        levelValues[r] = source.getRawParameterValue (levelId (r));
        panValues[r] = source.getRawParameterValue (panId (r));
        sendValues[r] = source.getRawParameterValue (sendId (r));
    }
    for (int j = 0; j < numRows; ++j)
        globalFlagValues[j] = source.getRawParameterValue ("res" + juce::String (j) + "_global");
    targetsStale = true;
}

void FeedbackMatrix::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    primed = false;
    // At 48 kHz this gives about 0.99895; the clamp holds it at 0.9 for sample rates below about
    // 503 Hz.
    dcCoefficient = juce::jlimit (0.9f, 0.99999f, 1.0f - 50.265484f / (float) sampleRate);

    // Ramps last 10 ms, for example 480 steps at 48 kHz.
    const auto steps = (int) std::floor (0.01 * sampleRate);
    forEachSmoother ([steps] (juce::SmoothedValue<float>& smoother) { smoother.reset (steps); });
    reset();
}

void FeedbackMatrix::reset()
{
    for (int r = 0; r < numRows; ++r)
    {
        lastOutputs[r] = 0.0f;
        dcState[r][0] = dcState[r][1] = 0.0f;
    }
    // Every ramp jumps to its target, so after a reset the smoothers sit at the values they were
    // already heading for instead of ramping further.
    forEachSmoother ([] (juce::SmoothedValue<float>& smoother) { smoother.setCurrentAndTargetValue (smoother.getTargetValue()); });
    markMoving();
}

float FeedbackMatrix::gainTarget (float hostNormalised, float rawValue, const juce::NormalisableRange<float>& range) noexcept
{
    constexpr float maximumGain = 1.9952624f; // +6 dB
    const auto n = hostNormalised;
    // q is the raw value clamped into the range and normalised, n the host's normalised value;
    // their difference is how far modulation moved the knob.
    const auto q = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, rawValue)));
    const auto v = 2.0f * n - 1.0f;
    // The knob sets the magnitude in dB as gainToText shows it: n = 0.75 gives v = 0.5 and -27 dB,
    // a gain of about 0.045; a raw value at q = 0.85 adds 1.995 * 0.1, for about 0.24, held within
    // 0 to +6 dB.
    const auto base = brisquell::decibelsToGain (66.0f * std::abs (v) - 60.0f);
    // Modulation moves the magnitude in linear gain, whatever the sign the knob sets.
    const auto m = juce::jlimit (0.0f, maximumGain, base + maximumGain * (q - n));
    return v < 0.0f ? -m : m;
}

void FeedbackMatrix::checkParameters (bool valuesMayHaveMoved)
{
    if (levelValues[0] == nullptr)
        return;

    // Unmoved values give the targets the smoothers already have (setting an equal target
    // changes nothing); the active columns below still follow the ramps.
    if (valuesMayHaveMoved || ! primed || targetsStale)
        updateTargets();

    for (int r = 0; r < numRows; ++r)
    {
        activeCount[r] = 0;
        for (int c = 0; c < numColumns; ++c)
            if (gains[r][c].getCurrentValue() != 0.0f || gains[r][c].getTargetValue() != 0.0f)
                activeColumns[r][activeCount[r]++] = c;
    }

    for (int j = 0; j < numRows; ++j)
        resonatorIsGlobal[j] = globalFlagValues[j] != nullptr && globalFlagValues[j]->load() > 0.5f;
    markMoving();
}

void FeedbackMatrix::updateTargets()
{
    const auto apply = [this] (juce::SmoothedValue<float>& smoother, float target) {
        // Until the matrix is primed, which prepare clears and the end of an update sets, the
        // smoothers jump to their targets instead of ramping from their old values.
        if (primed)
            smoother.setTargetValue (target);
        else
            smoother.setCurrentAndTargetValue (target);
    };

    for (int r = 0; r < numRows; ++r)
    {
        for (int c = 0; c < numColumns; ++c)
        {
            auto* value = gainValues[r][c];
            auto* parameter = gainParameters[r][c];
            auto target = 0.0f;
            // The skipped cell, or a binding without a parameter tree, gives a target of 0.
            if (value != nullptr && parameter != nullptr)
            {
                // The host's normalised value is a function of the parameter's plain one: a
                // cell whose two values did not move keeps its target without the
                // conversions and the power (36 cells per voice and block).
                const auto raw = value->load();
                auto* plain = gainFloats[r][c];
                auto& seen = seenGains[r][c];
                // The target is recomputed when there is no float parameter to compare, the cache
                // is invalid, or the host or raw value changed.
                if (plain == nullptr || ! seen.valid || seen.host != plain->get() || seen.raw != raw)
                    seen = { plain != nullptr ? plain->get() : 0.0f, raw,
                             gainTarget (parameter->getValue(), raw, parameter->getNormalisableRange()), plain != nullptr };
                target = seen.target;
            }
            apply (gains[r][c], target);
        }

        auto& row = seenRows[r];
        const auto level = loadOr (levelValues[r], 0.0f), pan = loadOr (panValues[r], 0.0f), send = loadOr (sendValues[r], -60.0f);
        // By bits, so that the first check (NaN seen) computes.
        if (std::bit_cast<std::uint32_t> (level) != std::bit_cast<std::uint32_t> (row.level) || pan != row.pan || send != row.send)
        {
            // A constant-power pan: pan 0 gives an angle of pi/4 and 0.707 on both sides, while
            // pan -1 gives left 1 and right 0.
            const auto angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
            row = {
                level, pan, send, brisquell::decibelsToGain (level), std::cos (angle), std::sin (angle), brisquell::decibelsToGain (send)
            };
        }
        apply (levels[r], row.levelGain);
        apply (pansLeft[r], row.left);
        apply (pansRight[r], row.right);
        apply (sends[r], row.sendGain);
    }
    primed = true;
    targetsStale = false;
}

void FeedbackMatrix::mixRowStepping (int row, float sample, int i, float* outL, float* outR, float* sendL, float* sendR) noexcept
{
    const auto pl = pansLeft[row].getNextValue();
    const auto pr = pansRight[row].getNextValue();
    const auto g = levels[row].getNextValue();
    outL[i] += sample * g * pl;
    outR[i] += sample * g * pr;

    // Advanced even without a send bus, so the ramp keeps time with the others.
    const auto s = sends[row].getNextValue();
    if (sendL != nullptr)
    {
        sendL[i] += sample * s * pl;
        sendR[i] += sample * s * pr;
    }
}
