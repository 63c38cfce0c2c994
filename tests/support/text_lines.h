// A text's lines and its words, for checks of what a person reads (log
// files, box texts).
#pragma once
#include <sstream>
#include <string>
#include <vector>

// The lines, without their ends; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    return out;
}

// The words between blanks and line ends, whatever the lines' breaks.
inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string w;
    while (ss >> w) out.push_back(w);
    return out;
}
