// Readable names of parameterised cases, the same from build to build.
#pragma once
#include <cctype>
#include <string>

namespace testsupport {

// A text as a test name: its letters and digits, each word's first letter capitalised
// ("Skip Free Pages" -> "SkipFreePages", "Disable Hyper-Lift" -> "DisableHyperLift").
inline std::string NameOf(const std::string& text) {
    std::string out;
    bool wordStart = true;
    for (unsigned char c : text) {
        if (!std::isalnum(c)) {
            wordStart = true;
            continue;
        }
        out += static_cast<char>(wordStart ? std::toupper(c) : c);
        wordStart = false;
    }
    return out.empty() ? "Empty" : out;
}

}  // namespace testsupport
