/*
 * Checks that a constant table of `ParameterSpec` rows, passed to `addParameters`, yields one JUCE
 * parameter per row with the id prefix + "_" + name, the display name prefix + the row's name, and
 * the given version hint. It also checks that `bindParameters` and `bindRawValues` find those same
 * ids in the tree and fill arrays indexed by each row's key. `keysInOrder` is checked to accept
 * the table as declared and to reject it once two rows swap places.
 */
#include <gtest/gtest.h>

#include "ParameterTree.h"
#include "core/ParameterTable.h"

namespace
{
using namespace brisquell;

// Text function for the mix row: it turns a plain value into a rounded percentage, so 0.4 becomes
// "40%", as checked below.
juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}
// Inverse of `percentText`: "70" gives 0.7. The trailing "%" is ignored by `getFloatValue`.
float percentFromText (const juce::String& text)
{
    return text.getFloatValue() / 100.0f;
}
juce::StringArray listedChoices()
{
    return { "Listed A", "Listed B" };
}

// Each key is a row's position in the table and an index into the `watched` and `raw` arrays, so
// the order here must match the rows below.
enum Key : int { mix, on, mode, listed, count, voices };

constexpr std::array<ParameterSpec, 6> table { {
    continuous (mix, "mix", " Mix", { 0.0f, 1.0f, 0.01f, 0.5f }, 0.25f, "%", percentText, percentFromText),
    toggle (on, "on", " On", true),
    choice (mode, "mode", " Mode", "Soft|Standard|Hard", 1),
    choice (listed, "listed", " Listed", listedChoices, 1),
    integer (count, "count", " Count", 1, 8, 8),
    integer (voices, "voices", " Voices", 1, 4, 2),
} };
} // namespace

// Each kind of row becomes the parameter the table describes, under prefix + "_" + name,
// and binds to the same id.
TEST (ParameterTable, RowsBecomeParametersAndBindToThem)
{
    ParameterList list;
    // The trailing 3 is the version hint that every parameter reports, as checked on the mix row.
    addParameters (list, table, "fx0_Test", "fx0 Test", 3);
    ASSERT_EQ (list.size(), table.size());

    test::ParameterTree tree (std::move (list));
    auto& mixParameter = *tree.tree.getParameter ("fx0_Test_mix");
    EXPECT_EQ (mixParameter.getName (100), "fx0 Test Mix");
    EXPECT_EQ (mixParameter.getVersionHint(), 3);
    EXPECT_EQ (mixParameter.getLabel(), "%");
    EXPECT_FLOAT_EQ (mixParameter.getNormalisableRange().skew, 0.5f);
    // The default of 0.25 must survive the trip through the skewed range: stored normalised, then
    // converted back to the plain value.
    EXPECT_FLOAT_EQ (mixParameter.convertFrom0to1 (mixParameter.getDefaultValue()), 0.25f);
    EXPECT_EQ (mixParameter.getText (mixParameter.convertTo0to1 (0.4f), 100), "40%");
    EXPECT_FLOAT_EQ (mixParameter.convertFrom0to1 (mixParameter.getValueForText ("70")), 0.7f);

    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool&> (*tree.tree.getParameter ("fx0_Test_on")).get());
    auto& modeParameter = dynamic_cast<juce::AudioParameterChoice&> (*tree.tree.getParameter ("fx0_Test_mode"));
    EXPECT_EQ (modeParameter.choices, juce::StringArray ({ "Soft", "Standard", "Hard" }));
    EXPECT_EQ (modeParameter.getIndex(), 1);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (*tree.tree.getParameter ("fx0_Test_listed")).getCurrentChoiceName(), "Listed B");
    auto& voicesParameter = dynamic_cast<juce::AudioParameterInt&> (*tree.tree.getParameter ("fx0_Test_voices"));
    EXPECT_EQ (voicesParameter.getRange(), juce::Range<int> (1, 4));
    EXPECT_EQ (voicesParameter.get(), 2);

    std::array<WatchedParameter, 6> watched;
    bindParameters (watched, table, tree.tree, "fx0_Test");
    tree.set ("fx0_Test_voices", 3.0f);
    float value = 0.0f;
    // `changed` reports true only when the value differs from the last one it reported, and it
    // writes the new plain value into `value`.
    EXPECT_TRUE (watched[voices].changed (value));
    EXPECT_EQ (value, 3.0f);
    EXPECT_FALSE (watched[voices].changed (value)) << "an unchanged value is not a change";
    tree.set ("fx0_Test_mix", 0.5f);
    EXPECT_TRUE (watched[mix].changed (value));
    EXPECT_FLOAT_EQ (value, 0.5f);

    std::array<std::atomic<float>*, 6> raw {};
    // Takes the addresses of the slots to fill, in key order, so `raw[k]` ends up pointing at row
    // k's raw value in the tree.
    bindRawValues (std::array { &raw[0], &raw[1], &raw[2], &raw[3], &raw[4], &raw[5] }, table, tree.tree, "fx0_Test");
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (raw[i], tree.tree.getRawParameterValue (juce::String ("fx0_Test_") + table[i].name)) << table[i].name;
}

// A row whose key is not its position is a compile error where tables are declared.
TEST (ParameterTable, KeysMustRunDownTheTable)
{
    static_assert (keysInOrder (table));
    auto swapped = table;
    // After the swap, position 0 holds the row keyed `on` (1), so the rows no longer run down the
    // keys.
    std::swap (swapped[mix], swapped[on]);
    EXPECT_FALSE (keysInOrder (swapped));
}
