// Replacing a file whole: the temporary file beside it, its mode and owner,
// the rename, the links followed, and the list the signal handler empties.
#include "files/ReplaceFile.h"

#include "resources/ToolTexts.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeftran::files {

namespace {

// The temporary files of the ReplaceFiles now open; read by signal handlers.
constexpr int kSlots = 8;
// A slot is null when free; otherwise it points into the temporary_ string of an open ReplaceFile.
// The slot must therefore be cleared before that string changes or dies.
std::atomic<const char*> pending[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

// Claims the first free slot by exchanging null for the pointer in one atomic step, so two threads
// cannot take the same one. The characters are not copied.
int registerTemporary(const char* path) {
    for (int i = 0; i < kSlots; ++i) {
        const char* empty = nullptr;
        if (pending[i].compare_exchange_strong(empty, path)) return i;
    }
    return -1;  // more files open at once than foreseen: not removed on a signal
}

// Call it directly after the failing call, before anything else can change errno.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// The folder part of a path with its trailing slash, or empty.
std::string folderOf(const std::string& path) {
    // "/a/b.apt" gives "/a/", and "b.apt" gives an empty string, so folder plus name always
    // rebuilds the path.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates ".NAME.zeftran-XXXXXX" beside `target`; -1 with errno on failure.
int createTemporary(const std::string& target, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string folder = folderOf(target);
    // Room for the mark and the suffix within the 255 bytes of a file name.
    const std::string base = target.substr(folder.size(), 200);
    // Only a name already taken leads to another attempt; any other failure is returned at once
    // with its errno.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        // Without blocking, getrandom can fail while the system's random pool is not ready. The
        // bytes then come from process, time and attempt number, so that each retry still changes
        // the mix. Uniqueness rests on O_EXCL below, not on these bytes.
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u +
                                      static_cast<unsigned long>(attempt) * 40503u +
                                      static_cast<unsigned long>(::time(nullptr));
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(mix >> (i * 5));
        }
        // At most 1 + 200 + 9 + 6 = 216 bytes after the folder.
        name = folder + "." + base + ".zeftran-";
        // The array size less its closing zero is 62, so a byte of 200 picks index 14, the letter
        // O.
        for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether a rename over `target` can be made by this process: not when the
// folder is sticky and neither it nor the file is ours.
bool renameAllowed(const std::string& target, const struct stat& file) {
    const std::string folder = folderOf(target);
    struct stat dir {};
    // An empty folder part means the current directory. If the folder cannot be examined, the
    // rename counts as not allowed.
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
    const uid_t me = ::geteuid();
    // In a sticky folder owned by root, a file of user 1000 can be replaced by user 1000 or root,
    // but not by user 1001.
    return !(dir.st_mode & S_ISVTX) || me == 0 || dir.st_uid == me || file.st_uid == me;
}

// The new file takes the old one's owner (where the process may give it)
// and mode.
void takeOwnerAndMode(int fd, const struct stat& old) {
    struct stat own {};
    // Ownership is changed before the mode, because fchown can clear the set-user-ID and
    // set-group-ID bits. If the owner cannot be given, the group alone is tried; an id of -1
    // leaves the owner unchanged. Failures here do not stop the replacement.
    if (::fstat(fd, &own) == 0 && (own.st_uid != old.st_uid || own.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)!::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

// The default `except` of 0 matches no signal, so the whole list is blocked. The previous mask is
// saved for the destructor.
InterruptsHeld::InterruptsHeld(int except) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kInterruptSignals)
        if (s != except) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

// Restores the saved mask instead of unblocking the list, so an inner holder does not release
// signals that an outer one still blocks.
InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

namespace {

// The signal is blocked while its handler runs, so the raised one waits until the return and then
// meets the default action. The parent process thus sees an end by that signal.
void removeAndEnd(int signal) {
    removePendingTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
        struct sigaction now {};
        ::sigaction(kInterruptSignals[i], nullptr, &old_[i]);
        // sa_handler is meaningful only without SA_SIGINFO, hence the test of the flag first.
        if (!(old_[i].sa_flags & SA_SIGINFO) && old_[i].sa_handler == SIG_IGN) continue;
        now.sa_handler = &removeAndEnd;
        sigemptyset(&now.sa_mask);
        ::sigaction(kInterruptSignals[i], &now, nullptr);
        // Marks what the destructor has to restore; skipped signals keep their disposition.
        installed_[i] = true;
    }
}

InterruptCleanup::~InterruptCleanup() {
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        if (installed_[i]) ::sigaction(kInterruptSignals[i], &old_[i], nullptr);
}

// Follows one link per pass and returns the first path that is not a link or does not exist, so a
// dangling link yields the name it points to. After 40 links it gives up with an empty string,
// which ends loops.
std::string resolveLinks(const std::string& start) {
    std::string path = start;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // One byte more than the reported length: a link that grew since lstat fills the buffer
        // and is rejected below instead of being used cut off. Some file systems report length 0,
        // for which 255 is assumed.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {};
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder of the link: "/a/cur" pointing to "v2/x.apt"
        // becomes "/a/v2/x.apt".
        path = link[0] == '/' ? link : folderOf(path) + link;
    }
    return {};
}

ReplaceFile::ReplaceFile(int fd, std::string target, std::string temporary, int slot)
    : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)), slot_(slot) {}

// Tries the temporary file first and falls through to a direct open for anything that is not a
// regular file, or when `inPlace` allows it.
std::unique_ptr<ReplaceFile> ReplaceFile::open(const std::string& path, InPlace inPlace, FileError& error) {
    error = {};
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // An empty target selects the direct open. That also covers stat errors other than a missing
    // file, whose reason the open then reports.
    const std::string target = exists ? (S_ISREG(st.st_mode) ? resolveLinks(path) : std::string())
                               : errno == ENOENT ? resolveLinks(path)
                                                 : std::string();
    // A regular file, or a name where nothing is yet: replaced whole.
    if (!target.empty()) {
        if (exists && !renameAllowed(target, st)) {
            error = {FileError::NoRename, std::make_error_code(std::errc::operation_not_permitted)};
        } else {
            // Held from before the file is created until its slot is filled; a signal in between
            // would leave a file the handler does not know.
            InterruptsHeld held;
            std::string temporary;
            const int fd = createTemporary(target, temporary);
            if (fd >= 0) {
                if (exists) takeOwnerAndMode(fd, st);
                std::unique_ptr<ReplaceFile> file(new ReplaceFile(fd, target, std::move(temporary), -1));
                // Registered only after the object exists: moving the string into it may change
                // the address of its characters, and the slot needs the final one.
                file->slot_ = registerTemporary(file->temporary_.c_str());
                return file;
            }
            // Where nothing exists yet, the file itself cannot be made either.
            error = {exists ? FileError::NoTemporary : FileError::CannotOpen, lastError()};
            if (!exists) return nullptr;
        }
        // Reached only for an existing file that cannot be replaced whole. Allow drops the error
        // and goes on to the direct open.
        if (inPlace == InPlace::Refuse) return nullptr;
        error = {};
    }
    // Anything else, and a file written in place as asked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = {FileError::CannotOpen, lastError()};
        return nullptr;
    }
    // The empty temporary name marks a direct write: commit then only closes, and discard has
    // nothing to unlink.
    return std::unique_ptr<ReplaceFile>(new ReplaceFile(fd, path, {}, -1));
}

// Does nothing after a successful commit, which leaves no descriptor and no temporary name.
ReplaceFile::~ReplaceFile() { discard(); }

std::error_code ReplaceFile::write(const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // May take fewer bytes than asked: if 4 of 10 are written, the next pass continues at the
        // fifth with 6 left.
        ssize_t n = ::write(fd_, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0)  // no progress, and none to expect from trying again
            return std::make_error_code(std::errc::io_error);
        at += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

std::error_code ReplaceFile::commit() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const int fd = fd_;
    // Given up before the close, so that discard cannot close the same number a second time.
    fd_ = -1;
    std::error_code failure;
    // EINTR is not counted as a failure and the close is not repeated, since Linux has released
    // the descriptor by then.
    if (::close(fd) != 0 && errno != EINTR) failure = lastError();
    if (temporary_.empty()) return failure;
    if (!failure) {
        InterruptsHeld held;
        if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
            // The slot is emptied before temporary_ is cleared, because it points to that string's
            // characters.
            if (slot_ >= 0) pending[slot_].store(nullptr);
            slot_ = -1;
            temporary_.clear();
            return {};
        }
        failure = lastError();
    }
    discard();
    return failure;
}

// Can be called repeatedly and after commit: each part runs only while there is still a descriptor
// or a temporary file.
void ReplaceFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    InterruptsHeld held;
    ::unlink(temporary_.c_str());
    if (slot_ >= 0) pending[slot_].store(nullptr);
    slot_ = -1;
    temporary_.clear();
}

FileError writeWholeFile(const std::string& path, std::string_view bytes, InPlace inPlace) {
    FileError error;
    std::unique_ptr<ReplaceFile> file = ReplaceFile::open(path, inPlace, error);
    if (!file) return error;
    std::error_code failed = file->write(bytes.data(), bytes.size());
    // When the write fails, commit is skipped and the destructor removes the temporary file.
    if (!failed) failed = file->commit();
    if (failed) error = {FileError::WriteFailed, failed};
    return error;
}

FileError writeWholeStream(const std::string& path, InPlace inPlace, const std::function<bool(std::FILE*)>& write) {
    FileError error;
    std::unique_ptr<ReplaceFile> file = ReplaceFile::open(path, inPlace, error);
    if (!file) return error;
    // The stream gets a duplicate, so fclose does not take away the descriptor that commit still
    // has to close.
    const int fd = ::dup(file->fd());
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    bool ok = f && write(f);
    // fclose writes out the remaining buffer, so it must come before commit, and its failure
    // counts as a failed write.
    if (f && std::fclose(f) != 0) ok = false;
    // A failed fdopen leaves the duplicate open.
    if (!f && fd >= 0) ::close(fd);
    const std::error_code failed = ok ? file->commit() : std::make_error_code(std::errc::io_error);
    if (failed) error = {FileError::WriteFailed, failed};
    return error;  // on failure the helper leaves the old file
}

// Runs inside the signal handler, so it keeps to lock-free loads and unlink, which POSIX permits
// there. The slots stay as they are.
void removePendingTemporaryFiles() {
    for (auto& slot : pending)
        if (const char* path = slot.load()) ::unlink(path);
}

std::string describe(const FileError& error, const std::string& path, std::string_view inPlaceSwitch) {
    using tools::Text;
    const std::string reason = error.code.message(), inPlace(inPlaceSwitch);
    switch (error.kind) {
    case FileError::None: return {};
    case FileError::CannotOpen: return tools::fill(Text::CannotWrite, {path, reason});
    case FileError::NoTemporary: return tools::fill(Text::NoTemporary, {path, reason, inPlace});
    case FileError::NoRename: return tools::fill(Text::NoRename, {path, inPlace});
    case FileError::WriteFailed: return tools::fill(Text::WriteFailed, {path, reason});
    }
    return {};
}

}  // namespace zeftran::files
