// The one way every program of the suite writes a file (APT, SVG, PNG, JSON,
// INC, STL, settings): a regular file, or a name where nothing exists yet, is
// replaced whole or not at all, through a temporary file beside it and one
// rename; anything else (a FIFO, a terminal, /dev/null) is written directly.
#pragma once

#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace zeftran::files {

// The signals that end a program early; while a ReplaceFile is open their
// handler removes its temporary file (removePendingTemporaryFiles).
inline constexpr int kInterruptSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

// Keeps the interrupting signals (but `except`) waiting on this thread while
// it lives, so that a handler never sees a temporary file half registered.
class InterruptsHeld {
public:
    explicit InterruptsHeld(int except = 0);
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t old_;
};

// While it lives, an interrupting signal removes the temporary files of the
// ReplaceFiles open and then ends the program as the signal would have. A
// signal that the caller set to be ignored stays ignored.
class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

private:
    struct sigaction old_[std::size(kInterruptSignals)] {};
    bool installed_[std::size(kInterruptSignals)] = {};
};

// Where an existing file cannot be replaced whole (no temporary file can be
// made beside it, or the folder's sticky bit keeps it from being renamed
// over), whether it is refused or written in place, which a failure or a
// signal meanwhile leaves cut off.
enum class InPlace { Refuse, Allow };

// Why a file was not written.
struct FileError {
    enum Kind {
        None,
        CannotOpen,   // the file cannot be opened or created at all
        NoTemporary,  // the file exists, and no temporary file can be made beside it
        NoRename,     // the file exists in a sticky folder, and is not the process's own
        WriteFailed,  // a write, the close or the rename failed; the old file stays
    };
    Kind kind = None;
    std::error_code code;  // the system's reason
    explicit operator bool() const { return kind != None; }
};

// One file being written. Without commit(), the temporary file is removed
// and the old file stays as it was.
class ReplaceFile {
public:
    // Opens `path` for writing. Through a symbolic link, the file it points
    // to is replaced and the link stays; the new file takes the old one's
    // mode and, where the process may give them, its owner and group. Null
    // with `error` set when the file cannot be written as asked.
    static std::unique_ptr<ReplaceFile> open(const std::string& path, InPlace inPlace, FileError& error);
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;

    // The descriptor to write to, until commit() or discard().
    int fd() const { return fd_; }
    // Writes all bytes (a write that makes no progress is an I/O error).
    std::error_code write(const void* data, size_t size);
    // Closes the file and, when it replaces one, renames it into place. A
    // failure removes the temporary file: the old file stays.
    std::error_code commit();
    // Closes and removes the temporary file; the old file stays.
    void discard();

    // The temporary file being written (".NAME.zeftran-XXXXXX" beside the
    // file), or empty when the file is written directly.
    const std::string& temporaryPath() const { return temporary_; }
    // The file that is replaced: the path with its links followed.
    const std::string& target() const { return target_; }

private:
    ReplaceFile(int fd, std::string target, std::string temporary, int slot);
    int fd_;
    std::string target_;
    std::string temporary_;
    int slot_;  // of the signal handler's list, or -1
};

// Writes `bytes` as the whole new content of `path`.
FileError writeWholeFile(const std::string& path, std::string_view bytes, InPlace inPlace = InPlace::Refuse);
// Writes the whole new content of `path` through a stdio stream on the
// temporary file (it may seek); `write` returns false when it failed, and the
// old file then stays.
FileError writeWholeStream(const std::string& path, InPlace inPlace, const std::function<bool(std::FILE*)>& write);

// The file a path names once every symbolic link is followed, dangling ones
// included: where a replacement goes. Empty when the links cannot be followed
// (a loop).
std::string resolveLinks(const std::string& path);

// Removes the temporary files of the ReplaceFiles now open. Safe in a signal
// handler: it is how an interrupted program leaves no stray file behind.
void removePendingTemporaryFiles();

// The error in English for the tools: "cannot write PATH: ...", with the way
// to write in place named by `inPlaceSwitch` where it would help.
std::string describe(const FileError& error, const std::string& path, std::string_view inPlaceSwitch = "--in-place");

}  // namespace zeftran::files
