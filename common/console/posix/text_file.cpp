// +---------------------------------------------------------------------+
// | The output text file on POSIX systems. Only code for POSIX systems  |
// | lives here; the programs reach it through console.hpp alone.        |
// +---------------------------------------------------------------------+
//
// The name comes from the command line of a program that may run as root in
// a directory others can write to, so the file is treated as hostile until
// fstat on the open descriptor says otherwise:
// - the last component is opened without following a symlink; through one,
//   only a stream that truncation cannot harm is taken (/dev/stdout);
// - only a regular file of one name is emptied, and only one that is still
//   the file we opened (device and inode, checked without following links)
//   is removed;
// - the folder is held open, so that a folder renamed or swapped meanwhile
//   does not move the removal elsewhere;
// - the open never waits: a FIFO without a reader fails at once;
// - a secret goes only to a regular file, terminal or pipe of the user's
//   own, made private before anything is written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "console.hpp"
#include "process.hpp"
#include "screen_output.hpp"
#include "text_file.hpp"

namespace {

constexpr mode_t SharedMode = 0666;  // less the umask, as usual
constexpr mode_t PrivateMode = 0600;

#ifdef O_PATH
constexpr int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // a folder we may search but not read
#else
constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A signal handler may remove the file (see text_file.hpp).
volatile sig_atomic_t fileFd = -1;
volatile sig_atomic_t removable;  // a regular file: emptied on open, removed when unfinished
int folderFd = -1;
char baseName[PATH_MAX + 1];
dev_t fileDevice;
ino_t fileInode;

void fileFailed(int32_t errorNumber) { console::runtimeError(errorNumber); }

void writeFileBytes(const char* bytes, size_t count) {
    if (fileFd < 0) {
        fileFailed(EBADF);
    }
    posixscreen::flushOutput();
    posixprocess::releaseTerminal();
    const int32_t error = posixprocess::writeAll(fileFd, bytes, count);
    if (error != 0) {
        fileFailed(error);
    }
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Standard input, output or error itself, reached by a name such as
// /dev/stdout or /dev/fd/2.
bool isStandardStream(const struct stat& target) {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        struct stat standard{};
        if (fstat(descriptor, &standard) == 0 && sameFile(standard, target)) {
            return true;
        }
    }
    return false;
}

// Whether a target that is no regular file may receive the answer. A secret
// goes only to a terminal or pipe of the user's own; through a symlink, any
// answer goes only to a stream, never to a device someone planted a link to.
bool streamAllowed(int fd, const struct stat& target, bool ownerOnly, bool throughLink) {
    const bool terminal = S_ISCHR(target.st_mode) && isatty(fd) != 0;
    if (ownerOnly) {
        return target.st_uid == geteuid() && (S_ISFIFO(target.st_mode) || terminal);
    }
    return !throughLink || S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode) || terminal ||
           (S_ISCHR(target.st_mode) && isStandardStream(target));
}

// Makes a regular file ready for the answer: owner and mode checked and set
// for a secret before anything is written, then emptied. A file with another
// name as well may be someone else's file linked into a shared folder, as a
// symlink might be: it is left alone.
int prepareRegularFile(int fd, const struct stat& target, bool ownerOnly) {
    if (target.st_nlink > 1) {
        return EMLINK;
    }
    if (ownerOnly) {
        if (target.st_uid != geteuid()) {
            return EACCES;
        }
        if (fchmod(fd, PrivateMode) != 0) {
            return errno;
        }
    }
    return ftruncate(fd, 0) == 0 ? 0 : errno;
}

// Splits the name into its folder, opened, and its last component.
int openFolder(const char* name) {
    const size_t length = std::strlen(name);
    if (length > PATH_MAX) {
        return ENAMETOOLONG;
    }
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        folderFd = open(".", FolderOpenFlags);
        std::memcpy(baseName, name, length + 1);
    } else {
        char folder[PATH_MAX + 1];
        const auto folderLength = static_cast<size_t>(slash - name);
        std::memcpy(folder, name, folderLength);
        folder[folderLength] = '\0';
        folderFd = open(folderLength == 0 ? "/" : folder, FolderOpenFlags);
        std::memcpy(baseName, slash + 1, length - folderLength);
    }
    return folderFd < 0 ? errno : 0;
}

void closeFolder() {
    if (folderFd >= 0) {
        close(folderFd);
        folderFd = -1;
    }
}

int openTarget(const char* name, bool ownerOnly) {
    const int error = openFolder(name);
    if (error != 0) {
        return error;
    }
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    constexpr int Flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    bool throughLink = false;
    int fd = openat(folderFd, baseName, Flags | O_CREAT | O_NOFOLLOW, ownerOnly ? PrivateMode : SharedMode);
    if (fd < 0 && errno == ELOOP) {
        // A symlink: followed only to look, never to create or empty.
        throughLink = true;
        fd = openat(folderFd, baseName, Flags);
    }
    if (fd < 0) {
        return errno;
    }
    struct stat target{};
    int refusal = 0;
    if (fstat(fd, &target) != 0) {
        refusal = errno;
    } else if (S_ISREG(target.st_mode)) {
        refusal = throughLink ? ELOOP : prepareRegularFile(fd, target, ownerOnly);
    } else if (!streamAllowed(fd, target, ownerOnly, throughLink)) {
        refusal = EACCES;
    }
    if (refusal == 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            refusal = errno;
        }
    }
    if (refusal != 0) {
        close(fd);
        return refusal;
    }
    // In this order, for a signal handler that removes the file meanwhile.
    fileDevice = target.st_dev;
    fileInode = target.st_ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removable = S_ISREG(target.st_mode) ? 1 : 0;
    fileFd = fd;
    return 0;
}

// Removes the file by its name only while the name still refers to the
// regular file we opened. Returns 0 or the error of a removal that failed; a
// name that is gone, or now names something else, is left alone.
int removeOurFile() {
    if (!removable || folderFd < 0) {
        return 0;
    }
    removable = 0;
    struct stat now{};
    if (fstatat(folderFd, baseName, &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISREG(now.st_mode) || now.st_dev != fileDevice || now.st_ino != fileInode) {
        return 0;
    }
    if (unlinkat(folderFd, baseName, 0) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

}  // namespace

namespace console {

int32_t createTextFile(const char* name, bool ownerOnly) {
    const int error = openTarget(name, ownerOnly);
    if (error != 0) {
        closeFolder();
    }
    return error;
}

void writeFileText(const char* text) { writeFileBytes(text, std::strlen(text)); }

void writeFileText(const ShortText& text) { writeFileBytes(text.text, text.length); }

void writeFileLineBreak() { writeFileBytes("\r\n", 2); }

void closeFile() {
    if (fileFd < 0) {
        return;
    }
    const int fd = fileFd;
    fileFd = -1;  // written or not, the file is the user's from here on
    if (close(fd) != 0) {
        fileFailed(errno);
    }
}

void deleteFile() {
    const int error = removeOurFile();
    if (error != 0) {
        fileFailed(error);
    }
}

void textfile::removeUnfinished() {
    const int fd = fileFd;
    if (fd >= 0) {
        fileFd = -1;
        close(fd);
        (void)removeOurFile();
    }
}

}  // namespace console
