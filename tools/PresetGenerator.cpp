// Writes the factory preset documents from their text descriptions.
//
// Each description (resources/presets/<Name>.txt, see PresetText.h) lists only what the
// sound changes from the defaults; every other parameter takes its default from the
// parameter layout file that a test holds equal to the live layout. Anything that does
// not fit the layout fails the build instead of silently dropping a value: an unknown
// identifier, an unknown choice text, a value outside its range or off its step.
//
// Usage: BrisquellPresetGenerator <layout file> <description dir> <output dir> <Name>...
// writes <output dir>/<Name>.xml for every name.

#include "PresetText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Parameter
{
    std::string id, kind;
    double min = 0.0, max = 1.0, step = 0.0, defaultValue = 0.0;
    std::vector<std::string> choices;
};

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in (text);
    while (std::getline (in, part, separator))
        parts.push_back (part);
    if (! text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Tab-separated: index, id, name, kind, min, max, step, skew, default, default text, label,
// version hint, choices joined by '|'.
bool readLayout (const std::string& path, std::map<std::string, Parameter>& layout, std::string& error)
{
    std::ifstream in (path);
    if (! in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline (in, line); ++number)
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto fields = split (line, '\t');
        Parameter p;
        if (fields.size() != 13 || ! presettext::parseNumber (fields[4], p.min) || ! presettext::parseNumber (fields[5], p.max)
            || ! presettext::parseNumber (fields[6], p.step) || ! presettext::parseNumber (fields[8], p.defaultValue))
        {
            error = path + ":" + std::to_string (number) + ": not a layout line";
            return false;
        }
        p.id = fields[1];
        p.kind = fields[3];
        if (p.kind == "choice")
            p.choices = split (fields[12], '|');
        if (! layout.emplace (p.id, p).second)
        {
            error = path + ":" + std::to_string (number) + ": " + p.id + " twice";
            return false;
        }
    }
    if (layout.empty())
        error = path + ": no parameters";
    return ! layout.empty();
}

// The value a setting gives its parameter, in the parameter's plain units.
bool resolve (const Parameter& p, const std::string& text, double& value, std::string& error)
{
    if (p.kind == "choice")
    {
        const auto found = std::find (p.choices.begin(), p.choices.end(), text);
        if (found == p.choices.end())
        {
            error = "\"" + text + "\" is not a choice of " + p.id;
            return false;
        }
        value = (double) (found - p.choices.begin());
        return true;
    }
    if (p.kind == "bool")
    {
        if (text != "on" && text != "off")
        {
            error = p.id + " is on or off, not \"" + text + "\"";
            return false;
        }
        value = text == "on" ? 1.0 : 0.0;
        return true;
    }
    if (! presettext::parseNumber (text, value))
    {
        error = p.id + ": \"" + text + "\" is not a number";
        return false;
    }
    if (value < p.min || value > p.max)
    {
        error = p.id + " = " + text + " is outside " + std::to_string (p.min) + " to " + std::to_string (p.max);
        return false;
    }
    // A value between steps would be moved by the first host that touches the parameter.
    if (p.step > 0.0)
    {
        const auto steps = (value - p.min) / p.step;
        if (std::abs (steps - std::round (steps)) > 1.0e-4 && value != p.max)
        {
            error = p.id + " = " + text + " is not on its step of " + std::to_string (p.step);
            return false;
        }
    }
    return true;
}

// The framework's own decimal form of a float held as a double, so the documents read as
// the ones its state writer makes.
std::string formatValue (float stored)
{
    const auto x = (double) stored;
    const auto magnitude = std::abs (x);
    if (x == 0.0)
        return "0.0";
    char buffer[64];
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        std::snprintf (buffer, sizeof buffer, "%.9g", x);
        return buffer;
    }
    if ((double) (int) x == x)
    {
        std::snprintf (buffer, sizeof buffer, "%.1f", x);
        return buffer;
    }
    const int places = magnitude < 1.0e-4   ? 20
                       : magnitude < 1.0e-3 ? 19
                       : magnitude < 1.0e-2 ? 18
                       : magnitude < 1.0e-1 ? 17
                       : magnitude < 1.0    ? 16
                       : magnitude < 1.0e1  ? 15
                       : magnitude < 1.0e2  ? 14
                       : magnitude < 1.0e3  ? 13
                       : magnitude < 1.0e4  ? 12
                       : magnitude < 1.0e5  ? 11
                                            : 10;
    std::snprintf (buffer, sizeof buffer, "%.*f", places, x);
    std::string text (buffer);
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

bool writePreset (const std::map<std::string, Parameter>& layout, const std::string& source, const std::string& target, std::string& error)
{
    std::vector<presettext::Setting> settings;
    if (! presettext::parseFile (source, settings, error))
        return false;

    std::map<std::string, double> values;
    for (const auto& [id, p] : layout)
        values[id] = p.defaultValue;
    for (const auto& s : settings)
    {
        const auto found = layout.find (s.id);
        if (found == layout.end())
        {
            error = source + ":" + std::to_string (s.line) + ": no parameter " + s.id;
            return false;
        }
        std::string why;
        if (! resolve (found->second, s.value, values[s.id], why))
        {
            error = source + ":" + std::to_string (s.line) + ": " + why;
            return false;
        }
    }

    // std::map orders the identifiers by their bytes, the order of a fresh state.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters>";
    for (const auto& [id, value] : values)
        text += "\r\n  <PARAM id=\"" + id + "\" value=\"" + formatValue ((float) value) + "\"/>";
    text += "\r\n</Parameters>\r\n";

    std::ofstream out (target, std::ios::binary);
    out << text;
    if (! out.good())
    {
        error = "cannot write " + target;
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::cerr << "usage: BrisquellPresetGenerator <layout file> <description dir> <output dir> <Name>...\n";
        return 2;
    }
    std::map<std::string, Parameter> layout;
    std::string error;
    if (! readLayout (argv[1], layout, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    const std::string sources = argv[2], outputs = argv[3];
    for (int i = 4; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (! writePreset (layout, sources + "/" + name + ".txt", outputs + "/" + name + ".xml", error))
        {
            std::cerr << "error: " << error << "\n";
            std::remove ((outputs + "/" + name + ".xml").c_str());
            return 1;
        }
    }
    return 0;
}
