/*
 * Reads a shell-style env file back into a name-to-value map, skipping lines of another shape; a
 * file that cannot be opened gives an empty map.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quillon::test {

// The variables of an env file that scripts/services.sh writes (lines export NAME='value').
inline std::map<std::string, std::string> readServicesEnv(const std::filesystem::path& path)
{
    std::map<std::string, std::string> variables;
    std::ifstream lines(path);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "export ";
        const size_t equals = line.find('=');
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos || line.size() < equals + 3)
            continue;
        // For export A='x' the equals sign is at 8 and the size is 12, so this takes 1 character
        // from 10.
        std::string value = line.substr(equals + 2, line.size() - equals - 3); // inside the quotes
        for (size_t at = 0; (at = value.find("'\\''", at)) != std::string::npos; ++at)
            value.replace(at, 4, "'");
        variables[line.substr(prefix.size(), equals - prefix.size())] = value;
    }
    return variables;
}

} // namespace quillon::test
