// Console front end.
#include "app/ConsoleFrontend.h"

#include <iostream>
#include <string>
#include <unistd.h>

#include "resources/StringTable.h"

namespace zeftran {

// messages_ gets the address of progress_ so that a message can end an open percentage line before
// it prints.
ConsoleFrontend::ConsoleFrontend() : progress_(stderr), messages_(&progress_, stderr) {}

// Prints the usage text instead of asking, and leaves the options untouched.
DialogOutcome ConsoleFrontend::showOptionsDialog(TranslatorOptions&, const std::string&) {
    std::string_view usage = loadString(kStrUsage);
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return DialogOutcome::Unavailable;
}

// Trims blanks and line ends and lowers A to Z before comparing whole words: in " Yes\r" b is 1
// and e is 3, which leaves "yes". A blank answer means no.
bool isYesAnswer(const std::string& answer) {
    size_t b = answer.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = answer.find_last_not_of(" \t\r\n");
    std::string a = answer.substr(b, e - b + 1);
    for (char& c : a)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return a == "k" || a == "kyllä" || a == "kylla" || a == "y" || a == "yes";
}

bool ConsoleFrontend::confirmOverwrite() {
    // Without a terminal on stdin nothing is read and the answer is no, so a "y" piped in does not
    // count as consent.
    if (!::isatty(STDIN_FILENO)) {
        std::string_view q = loadString(kStrOverwriteQuestion);
        std::string_view n = loadString(kStrNoTerminal);
        std::fprintf(stderr, "zeftran: %.*s\nzeftran: %.*s\n", static_cast<int>(q.size()),
                     q.data(), static_cast<int>(n.size()), n.data());
        return false;
    }
    std::string_view q = loadString(kStrOverwriteQuestion);
    std::string_view p = loadString(kStrYesNoPrompt);
    std::fprintf(stderr, "%.*s%.*s", static_cast<int>(q.size()), q.data(),
                 static_cast<int>(p.size()), p.data());
    std::fflush(stderr);
    std::string answer;
    // End of input or a read error also counts as no.
    if (!std::getline(std::cin, answer)) return false;
    return isYesAnswer(answer);
}

void ConsoleFrontend::reportError(const std::string& text) {
    progress_.breakLine();
    std::fprintf(stderr, "zeftran: %s\n", text.c_str());
}

}  // namespace zeftran
