#pragma once

// The text form of a factory preset: one "identifier = value" per line, where the value is a
// number, a choice's text or "on"/"off"; "#" starts a comment. Identifiers may hold blanks
// ("src0_Input L_level"), so a line splits at its first "=". Shared by the generator that
// writes the embedded documents and by the audition program, so both read a sound alike.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace presettext
{
struct Setting
{
    std::string id;
    std::string value;
    int line = 0;
};

inline std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t\r\n");
    return s.substr (first, last - first + 1);
}

// Returns false with a message naming the line when a line is not a setting.
inline bool parse (std::istream& in, std::vector<Setting>& settings, std::string& error)
{
    std::string text;
    for (int number = 1; std::getline (in, text); ++number)
    {
        if (const auto hash = text.find ('#'); hash != std::string::npos)
            text.erase (hash);
        text = trim (text);
        if (text.empty())
            continue;
        const auto equals = text.find ('=');
        if (equals == std::string::npos)
        {
            error = "line " + std::to_string (number) + ": expected \"identifier = value\"";
            return false;
        }
        Setting setting { trim (text.substr (0, equals)), trim (text.substr (equals + 1)), number };
        if (setting.id.empty() || setting.value.empty())
        {
            error = "line " + std::to_string (number) + ": empty identifier or value";
            return false;
        }
        for (const auto& earlier : settings)
            if (earlier.id == setting.id)
            {
                error = "line " + std::to_string (number) + ": " + setting.id + " is already set on line " + std::to_string (earlier.line);
                return false;
            }
        settings.push_back (setting);
    }
    return true;
}

inline bool parseFile (const std::string& path, std::vector<Setting>& settings, std::string& error)
{
    std::ifstream in (path);
    if (! in)
    {
        error = "cannot read " + path;
        return false;
    }
    if (! parse (in, settings, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// A whole decimal number and nothing else.
inline bool parseNumber (const std::string& text, double& value)
{
    std::istringstream in (text);
    in.imbue (std::locale::classic());
    in >> value;
    return ! in.fail() && (in >> std::ws).eof();
}
} // namespace presettext
