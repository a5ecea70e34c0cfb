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
// - in a folder others may write to, a name that is there already is taken
//   only from the user or the folder's owner: anyone else may have put it
//   there to read or change the answer;
// - a secret goes only to a new regular file of the user's own, private
//   from the start, or to a terminal or pipe of the user's own. An existing
//   file is never reused for it: someone may hold it open from before.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "console.hpp"
#include "fresh_file.hpp"
#include "process.hpp"
#include "screen_output.hpp"
#include "text_file.hpp"

namespace {

constexpr mode_t SharedMode = 0666;  // less the umask, as usual

#ifdef O_PATH
constexpr int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // a folder we may search but not read
#else
constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A signal handler may remove the file (see text_file.hpp).
volatile sig_atomic_t fileFd = -1;
volatile sig_atomic_t removable;  // a regular file: new or emptied, removed when unfinished
int folderFd = -1;
char baseName[PATH_MAX + 1];
dev_t fileDevice;
ino_t fileInode;

void fileFailed(int32_t errorNumber) { console::runtimeError(errorNumber); }

void writeFileBytes(const char* bytes, size_t count) {
    if (fileFd < 0) {
        fileFailed(EBADF);
    }
    posixscreen::finishOutput();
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

// Empties a regular file for an answer without a secret. A file with another
// name as well may be someone else's file linked into a shared folder, as a
// symlink might be: it is left alone.
int prepareRegularFile(int fd, const struct stat& target) {
    if (target.st_nlink > 1) {
        return EMLINK;
    }
    return ftruncate(fd, 0) == 0 ? 0 : errno;
}

// Whether users other than the folder's owner may add, remove and rename
// names in it. The sticky bit does not count: it keeps others from removing
// the user's names, not from putting their own there, and whether the system
// then refuses to open those depends on its settings.
bool othersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Neither the user nor the folder's owner, who may change the folder anyway.
bool someoneElses(uid_t owner, const struct stat& folder) { return owner != geteuid() && owner != folder.st_uid; }

// Whether what was opened in a folder others may write to may have been put
// there by someone else: by its owner or, through a symlink, by the link's.
// What the link leads to counts too, since the link may have been swapped
// between looking at it and opening it. One of the program's own standard
// streams is the user's whoever made the name.
bool preparedBySomeoneElse(const struct stat& target, bool throughLink, bool linkTrusted,
                           const struct stat& folder) {
    if (!someoneElses(target.st_uid, folder) && (!throughLink || linkTrusted)) {
        return false;
    }
    return S_ISREG(target.st_mode) || !isStandardStream(target);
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

void keepFile(int fd, const struct stat& target) {
    // In this order, for a signal handler that removes the file meanwhile.
    fileDevice = target.st_dev;
    fileInode = target.st_ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removable = S_ISREG(target.st_mode) ? 1 : 0;
    fileFd = fd;
}

// A secret for a regular file, or for a name with nothing there: a new file
// of the user's own takes the name. A file of another user, or one with more
// names, is refused and stays as it is; so is every file in a folder the
// user may not write to, where no new file can be made.
int putSecretFile(const struct stat* existing) {
    if (existing != nullptr) {
        if (existing->st_uid != geteuid()) {
            return EACCES;
        }
        if (existing->st_nlink > 1) {
            return EMLINK;
        }
    }
    int fd = -1;
    struct stat made{};
    const int32_t error = posixfile::putFreshFile(folderFd, baseName, fd, made);
    if (error == 0) {
        keepFile(fd, made);
    }
    return error;
}

// Opens what is at the name or, without a secret, makes a file where there
// was nothing (`exists` false): a name put there since it was looked at is
// refused. `sharedFolder` is the folder when others may write to it.
int openInPlace(bool ownerOnly, bool exists, const struct stat* sharedFolder, bool linkTrusted) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    constexpr int Flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const bool creating = !ownerOnly && !exists;
    bool throughLink = false;
    int fd = openat(folderFd, baseName, Flags | O_NOFOLLOW | (creating ? O_CREAT | O_EXCL : 0), SharedMode);
    if (fd < 0 && errno == ELOOP) {
        // A symlink: followed only to look, never to create or empty.
        throughLink = true;
        fd = openat(folderFd, baseName, Flags);
    }
    if (fd < 0) {
        return creating && errno == EEXIST ? EAGAIN : errno;
    }
    struct stat target{};
    int refusal = 0;
    // A file made just now is the user's, even where the file system gives
    // it another owner (root on a network share, say).
    if (fstat(fd, &target) != 0) {
        refusal = errno;
    } else if (!creating && sharedFolder != nullptr &&
               preparedBySomeoneElse(target, throughLink, linkTrusted, *sharedFolder)) {
        refusal = EACCES;
    } else if (S_ISREG(target.st_mode)) {
        // A regular file through a link looks the same as a planted link to
        // someone's file; one that appeared since the name was looked at is
        // no new file of the user's own, as a secret needs.
        refusal = throughLink ? ELOOP : ownerOnly ? EAGAIN : prepareRegularFile(fd, target);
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
    keepFile(fd, target);
    return 0;
}

int openTarget(const char* name, bool ownerOnly) {
    const int error = openFolder(name);
    if (error != 0) {
        return error;
    }
    struct stat folder{};
    if (fstat(folderFd, &folder) != 0) {
        return errno;
    }
    struct stat entry{};
    const bool exists = fstatat(folderFd, baseName, &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return errno;
    }
    if (ownerOnly && (!exists || S_ISREG(entry.st_mode))) {
        return putSecretFile(exists ? &entry : nullptr);
    }
    const bool linkTrusted = exists && S_ISLNK(entry.st_mode) && !someoneElses(entry.st_uid, folder);
    return openInPlace(ownerOnly, exists, othersMayWrite(folder) ? &folder : nullptr, linkTrusted);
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
    // A signal that ends the process waits until the file is either at its
    // name and known to the removal, or not made at all.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&all, fault);  // raised by the process itself: must not wait
    }
    sigprocmask(SIG_BLOCK, &all, &before);
    const int error = openTarget(name, ownerOnly);
    if (error != 0) {
        closeFolder();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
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
