// The settings file $XDG_CONFIG_HOME/BRONDELL/ZEFTRAN.conf (~/.config when
// the variable is not set): an INI text with the two values in section
// [Settings], keys percent-encoded ("Vector%20Precision"). It is read only
// when it is a regular file of bounded size that is none of the run's files,
// and replaced whole through a temporary file and a rename, so no lock is
// needed and a run killed meanwhile leaves the old file or the new one.
#include "app/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/ReplaceFile.h"

namespace zeftran {

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kPrecision = "Precision";
constexpr const char* kVectorPrecision = "Vector Precision";

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A key as written in the file ("%20" for a blank), decoded.
std::string decodeKey(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0'
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : -1;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string encodeKey(const std::string& key) {
    std::string out;
    for (char c : key) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// A whole value as a decimal integer (quotes allowed), taken modulo 2^32.
bool parseValue(std::string text, int32_t& field) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trim(text.substr(1, text.size() - 2));
    if (text.empty()) return false;
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size() || i + 19 < text.size()) return false;
    uint64_t v = 0;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(text[j] - '0');
    }
    if (text[0] == '-') v = ~v + 1;
    field = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Whether two paths, their links followed (dangling ones too), lead to one
// place: the same folder and name.
bool samePlace(const std::string& a, const std::string& b) {
    auto place = [](const std::string& p) {
        const std::string resolved = files::resolveLinks(p);
        std::error_code ec;
        auto c = std::filesystem::weakly_canonical(resolved.empty() ? p : resolved, ec);
        return ec ? std::filesystem::path() : c;
    };
    const auto pa = place(a);
    return !pa.empty() && pa == place(b);
}

// The file's lines, and where each belongs.
struct Line {
    std::string text;
    std::string section;
    std::string key;  // decoded; empty for headers, comments and blanks
    bool header = false;
};

// Whether an existing file is one of `files` (by device and inode, whatever
// the links), or, where one of them does not exist yet, whether its links
// lead to the same place as `path`'s.
bool isOneOf(const std::string& path, const struct stat& st, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        if (f.empty()) continue;
        struct stat other {};
        if (::stat(f.c_str(), &other) == 0) {
            if (other.st_dev == st.st_dev && other.st_ino == st.st_ino) return true;
            continue;
        }
        if (samePlace(path, f)) return true;
    }
    return false;
}

// The file's text: read when it is absent (empty) or a regular file of at
// most kMaxSettingsBytes that is none of `runFiles`.
SettingsState readText(const std::string& path, const std::vector<std::string>& runFiles, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // One of the run's files even when it cannot be opened here (a
        // write-only file), so that an output there is still refused.
        const bool absent = errno == ENOENT;
        for (const std::string& f : runFiles)
            if (!f.empty() && samePlace(path, f)) return SettingsState::RunFile;
        return absent ? SettingsState::Absent : SettingsState::Unreadable;
    }
    struct stat st {};
    SettingsState state = SettingsState::Read;
    if (::fstat(fd, &st) != 0)
        state = SettingsState::Unreadable;
    else if (isOneOf(path, st, runFiles))
        state = SettingsState::RunFile;
    else if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxSettingsBytes))
        state = SettingsState::Unreadable;
    // A file that grew past the limit meanwhile is not read either.
    while (state == SettingsState::Read) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<size_t>(n) > kMaxSettingsBytes) state = SettingsState::Unreadable;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (state != SettingsState::Read) text.clear();
    return state;
}

std::vector<Line> splitLines(const std::string& all) {
    std::vector<Line> lines;
    std::string text, section;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        text.assign(all, at, end - at);
        at = end + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line{text, section, {}};
        const std::string t = trim(text);
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            section = decodeKey(t.substr(1, t.size() - 2));
            line.section = section;
            line.header = true;
        } else if (size_t eq = t.find('='); !t.empty() && t[0] != ';' && t[0] != '#' &&
                                            eq != std::string::npos) {
            line.key = decodeKey(trim(t.substr(0, eq)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string valueOf(const Line& line) { return line.text.substr(line.text.find('=') + 1); }

void makeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0777);
}

}  // namespace

std::string settingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        return {};  // nowhere that belongs to the user
    }
    return base + "/BRONDELL/ZEFTRAN.conf";
}

SettingsState settingsFileState(const std::vector<std::string>& runFiles) {
    const std::string path = settingsFilePath();
    std::string text;
    return path.empty() ? SettingsState::Absent : readText(path, runFiles, text);
}

SettingsState LoadSettings(TranslatorOptions& options, const std::vector<std::string>& runFiles) {
    const std::string path = settingsFilePath();
    if (path.empty()) return SettingsState::Absent;
    std::string text;
    const SettingsState state = readText(path, runFiles, text);
    for (const Line& line : splitLines(text)) {
        if (line.section != kSection) continue;
        if (line.key == kPrecision) parseValue(valueOf(line), options.decimalPrecision);
        if (line.key == kVectorPrecision) parseValue(valueOf(line), options.vectorPrecision);
    }
    return state;
}

void SaveSettings(const TranslatorOptions& options) {
    const std::string path = settingsFilePath();
    if (path.empty()) return;
    const std::pair<const char*, int32_t> values[] = {
        {kPrecision, options.decimalPrecision}, {kVectorPrecision, options.vectorPrecision}};
    auto entry = [](const std::pair<const char*, int32_t>& v) {
        return encodeKey(v.first) + "=" + std::to_string(v.second) + "\n";
    };

    // Every other line stays; the two values replace their old lines, or
    // follow the section's last entry, or start the section. A file that
    // cannot be read is not replaced: its other sections would be lost.
    std::string text;
    const SettingsState state = readText(path, {options.inputPath, options.outputPath}, text);
    if (state != SettingsState::Read && state != SettingsState::Absent) return;
    std::vector<Line> lines = splitLines(text);
    size_t last = lines.size();  // the section's last entry or header
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].section == kSection && (lines[i].header || !lines[i].key.empty())) last = i;
    std::string out;
    bool written[2] = {false, false};
    auto writeMissing = [&] {
        for (int k = 0; k < 2; ++k)
            if (!written[k]) out += entry(values[k]);
        written[0] = written[1] = true;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        int k = line.section != kSection ? -1 : line.key == values[0].first ? 0
                                              : line.key == values[1].first ? 1
                                                                            : -1;
        if (k < 0) {
            out += line.text + "\n";
        } else if (!written[k]) {
            out += entry(values[k]);
            written[k] = true;
        }
        if (i == last) writeMissing();
    }
    if (last == lines.size()) {
        if (!out.empty()) out += "\n";
        out += '[';
        out += kSection;
        out += "]\n";
        writeMissing();
    }

    makeFolders(path);
    (void)files::writeWholeFile(path, out);  // a failure is not reported; the old file stays
}

}  // namespace zeftran
