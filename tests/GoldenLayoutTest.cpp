/*
 * Describes each processor parameter as a row of thirteen text fields in getParameters order,
 * writes rows as tab-separated lines under a '#' header, parses them back, and compares a stored
 * table with the live one field by field. The first test checks that fields cannot break the file
 * format, then either rewrites the golden file when the environment switch is set or fails with a
 * capped list of differences. The second test feeds a doctored copy of the live table to the
 * comparison and checks the format/parse round trip.
 */
#include <gtest/gtest.h>

#include "SourceTree.h"
#include "engine/BrisquellAudioProcessor.h"

#include <cstdio>

// The order, ids, ranges and defaults of the parameters are a file format: saved states
// and presets key values by id, and a modulation target is stored as a position in the
// list of continuous parameters. This test holds the live layout to the file
// tests/golden/parameter-layout.txt. After an intended change, rewrite the file with
//     BRISQUELL_WRITE_GOLDEN=1 build/tests/BrisquellTests --gtest_filter='GoldenLayout.*'
// and review its difference like any other change.
namespace
{
// Relative to the source tree root and resolved through sourceTreeFile, so the test does not
// depend on the working directory.
const char* const goldenPath = "tests/golden/parameter-layout.txt";

// Every header line starts with '#', so parse skips them all when the file is read back.
const char* const header = "# Brisquell's parameter layout in declaration order; the order is part of every saved state.\n"
                           "# One parameter per line, fields separated by tabs:\n"
                           "#   index, id, name, kind, min, max, step, skew, default, default text, label, version hint, choices\n"
                           "# kind is float, choice, bool or int; min, max and default are plain (not normalised) values.\n"
                           "# choices holds a choice parameter's texts in index order, separated by '|' (empty for other kinds).\n"
                           "# Lines starting with '#' are comments. Written by the GoldenLayout test when BRISQUELL_WRITE_GOLDEN=1.\n";

// The positions here must match the field order that describe returns, because differences names
// field f of each row by fieldNames[f].
const char* const fieldNames[] = { "index", "id",      "name",         "kind",  "min",          "max",    "step",
                                   "skew",  "default", "default text", "label", "version hint", "choices" };

// Seven significant digits turn a float range value held as a double into short text; for example,
// 0.1f widened to 0.100000001 prints as "0.1".
juce::String number (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.7g", value);
    return text;
}

juce::String kindOf (const juce::RangedAudioParameter& p)
{
    // Choice, bool and int parameters are told apart by their class; any other ranged parameter is
    // reported as float.
    if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        return "choice";
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "bool";
    if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)
        return "int";
    return "float";
}

juce::StringArray describe (const juce::RangedAudioParameter& p, int index)
{
    const auto& range = p.getNormalisableRange();
    juce::String choices;
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        choices = choice->choices.joinIntoString ("|");

    return { juce::String (index),
             p.getParameterID(),
             p.getName (1024),
             kindOf (p),
             number (range.start),
             number (range.end),
             number (range.interval),
             number (range.skew),
             number (p.convertFrom0to1 (p.getDefaultValue())),
             p.getText (p.getDefaultValue(), 1024),
             p.getLabel(),
             juce::String (p.getVersionHint()),
             choices };
}

std::vector<juce::StringArray> liveLayout()
{
    // A freshly constructed processor, so the defaults come from construction and no loaded state
    // can colour them.
    BrisquellAudioProcessor processor;
    std::vector<juce::StringArray> rows;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        rows.push_back (describe (*dynamic_cast<juce::RangedAudioParameter*> (parameters[i]), i));
    return rows;
}

std::vector<juce::StringArray> parse (const juce::String& text)
{
    std::vector<juce::StringArray> rows;
    // Blank lines and '#' lines are dropped, and no quote characters are given, so quotes in names
    // stay literal text.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.isNotEmpty() && ! line.startsWithChar ('#'))
            rows.push_back (juce::StringArray::fromTokens (line, "\t", {}));
    return rows;
}

juce::String format (const std::vector<juce::StringArray>& rows)
{
    juce::String text (header);
    for (const auto& row : rows)
        text << row.joinIntoString ("\t") << "\n";
    return text;
}

// A long choice list shows only where it first departs.
juce::String describeChoices (const juce::String& golden, const juce::String& live)
{
    const auto g = juce::StringArray::fromTokens (golden, "|", {});
    const auto l = juce::StringArray::fromTokens (live, "|", {});
    for (int i = 0; i < juce::jmin (g.size(), l.size()); ++i)
        if (g[i] != l[i])
            return "choice " + juce::String (i) + " was \"" + g[i] + "\", is \"" + l[i] + "\"";
    return "had " + juce::String (g.size()) + " choices, has " + juce::String (l.size());
}

// One line per differing field, "#index id: field was ..., is ...".
juce::StringArray differences (const std::vector<juce::StringArray>& golden, const std::vector<juce::StringArray>& live)
{
    juce::StringArray lines;
    // The count mismatch comes first, ahead of the per-row lines.
    if (golden.size() != live.size())
        lines.add ("the file lists " + juce::String ((int) golden.size()) + " parameters, the layout has "
                   + juce::String ((int) live.size()));

    for (size_t i = 0; i < std::max (golden.size(), live.size()); ++i)
    {
        // Past the end of the shorter table there is nothing to compare, so only the id from
        // whichever table still has the row is reported.
        if (i >= golden.size() || i >= live.size())
        {
            const auto& row = i < live.size() ? live[i] : golden[i];
            lines.add ("#" + juce::String ((int) i) + " " + row[1]
                       + (i < live.size() ? ": new in the layout" : ": missing from the layout"));
            continue;
        }
        const auto& g = golden[i];
        const auto& l = live[i];
        for (int f = 0; f < (int) std::size (fieldNames); ++f)
        {
            if (g[f] == l[f])
                continue;
            auto what = juce::String (fieldNames[f]) + " ";
            what << (juce::String (fieldNames[f]) == "choices" ? describeChoices (g[f], l[f])
                                                               : "was \"" + g[f] + "\", is \"" + l[f] + "\"");
            // Lines are labelled with the live id, so a renamed or swapped parameter shows up
            // under its new id.
            lines.add ("#" + juce::String ((int) i) + " " + l[1] + ": " + what);
        }
    }
    return lines;
}
} // namespace

TEST (GoldenLayout, LiveLayoutMatchesTheGoldenFile)
{
    const auto live = liveLayout();
    const auto file = sourceTreeFile (goldenPath);
    // A default-constructed File means sourceTreeFile found no source tree.
    ASSERT_NE (file, juce::File()) << "source tree not found above the test binary";

    // The file's separators must not occur inside a field or a choice text.
    for (const auto& row : live)
    {
        for (const auto& field : row)
            ASSERT_FALSE (field.containsAnyOf ("\t\n\r")) << row[1];
        // Fields 3, 5 and 12 are kind, max and choices. A choice range runs from 0 to n-1, so n
        // texts give max+1 tokens, and a '|' inside a text would add a token and fail this check.
        if (row[3] == "choice")
        {
            ASSERT_EQ (juce::StringArray::fromTokens (row[12], "|", {}).size(), row[5].getIntValue() + 1) << row[1];
        }
    }

    // In write mode the file is replaced and the comparison is skipped.
    if (environmentSwitch ("BRISQUELL_WRITE_GOLDEN"))
    {
        file.getParentDirectory().createDirectory();
        // Written as plain text with "\n" line endings, so the file reads the same on every
        // platform.
        ASSERT_TRUE (file.replaceWithText (format (live), false, false, "\n"));
        std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
        return;
    }

    ASSERT_TRUE (file.existsAsFile()) << goldenPath << " is missing; write it with BRISQUELL_WRITE_GOLDEN=1";
    const auto golden = parse (file.loadFileAsString());
    const auto lines = differences (golden, live);
    if (lines.isEmpty())
        return;

    juce::String report;
    // At most 40 lines are listed, plus a count of the rest, to keep a large layout shift
    // readable.
    for (int i = 0; i < juce::jmin (40, lines.size()); ++i)
        report << "  " << lines[i] << "\n";
    if (lines.size() > 40)
        report << "  ... and " << (lines.size() - 40) << " more\n";
    ADD_FAILURE() << "the parameter layout differs from " << goldenPath << ":\n"
                  << report << "If the change is intended, rewrite the file with BRISQUELL_WRITE_GOLDEN=1.";
}

// The comparison itself: a swapped pair and a changed default each name the parameter.
TEST (GoldenLayout, DifferencesNameTheParameterAndField)
{
    auto live = liveLayout();
    auto golden = live;
    // Trace: swapping the ids at 300 and 301 gives two id lines, the changed default at 10 gives
    // one, and dropping the last row gives the count line plus a "missing" line, for five in all,
    // ordered count, #10, #300, #301, #1224.
    const auto first = live[300][1];
    live[300].set (1, live[301][1]);
    live[301].set (1, first);
    live[10].set (8, "123");
    live.pop_back();

    const auto lines = differences (golden, live);
    ASSERT_EQ (lines.size(), 5);
    EXPECT_TRUE (lines[0].contains ("1225 parameters, the layout has 1224"));
    EXPECT_EQ (lines[1], "#10 " + golden[10][1] + ": default was \"" + golden[10][8] + "\", is \"123\"");
    EXPECT_EQ (lines[2], "#300 " + golden[301][1] + ": id was \"" + golden[300][1] + "\", is \"" + golden[301][1] + "\"");
    EXPECT_TRUE (lines[4].endsWith ("bus_outVol: missing from the layout"));
    // Formatting then parsing must reproduce every row exactly, so no field is lost or split by
    // the separators.
    EXPECT_EQ (parse (format (golden)), golden);
}
