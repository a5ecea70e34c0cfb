// +---------------------------------------------------------------------+
// | A new private file put at a name, on POSIX systems. Only code for   |
// | POSIX systems lives here.                                           |
// +---------------------------------------------------------------------+

#include "fresh_file.hpp"

#include <fcntl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdio>  // renameat

namespace {

constexpr mode_t PrivateMode = 0600;
constexpr int FreshFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// ".new-" and 16 hexadecimal digits: 64 random bits, so that nobody can put
// something at the name beforehand and make every try fail.
constexpr char TemporaryPrefix[] = ".new-";
constexpr size_t RandomBytes = 8;
constexpr size_t PrefixLength = sizeof TemporaryPrefix - 1;
constexpr size_t TemporaryNameCapacity = PrefixLength + 2 * RandomBytes + 1;
constexpr int NameTries = 8;  // a name taken meanwhile is tried again, a few times
constexpr unsigned DigitBits = 4;  // one hexadecimal digit
constexpr unsigned DigitMask = 0xf;

// Fills `name` with a new temporary name; returns 0 or the error number.
int32_t temporaryName(char (&name)[TemporaryNameCapacity]) {
    unsigned char random[RandomBytes];
    if (getentropy(random, sizeof random) != 0) {
        return errno;
    }
    constexpr char Digits[] = "0123456789abcdef";
    size_t at = 0;
    for (const char character : TemporaryPrefix) {
        if (character != '\0') {
            name[at++] = character;
        }
    }
    for (const unsigned char byte : random) {
        name[at++] = Digits[byte >> DigitBits];
        name[at++] = Digits[byte & DigitMask];
    }
    name[at] = '\0';
    return 0;
}

// Whether the name in the folder, not followed, is the file `made`.
bool atName(int folderFd, const char* name, const struct stat& made) {
    struct stat now{};
    return fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
           now.st_ino == made.st_ino;
}

}  // namespace

namespace posixfile {

int32_t putFreshFile(int folderFd, const char* name, int& fd, struct stat& made) {
    char temporary[TemporaryNameCapacity];
    fd = -1;
    for (int tries = 0; fd < 0 && tries < NameTries; ++tries) {
        const int32_t error = temporaryName(temporary);
        if (error != 0) {
            return error;
        }
        fd = openat(folderFd, temporary, FreshFileFlags, PrivateMode);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    if (fstat(fd, &made) != 0) {
        const int32_t error = errno;
        (void)unlinkat(folderFd, temporary, 0);
        close(fd);
        fd = -1;
        return error;
    }
    // The umask may have taken the owner's own rights away.
    int32_t error = 0;
    if (fchmod(fd, PrivateMode) != 0 || renameat(folderFd, temporary, folderFd, name) != 0) {
        error = errno;
        if (atName(folderFd, temporary, made)) {
            (void)unlinkat(folderFd, temporary, 0);
        }
    } else if (!atName(folderFd, name, made)) {
        // In a folder where others may rename, the temporary name may have
        // been given to a file of theirs meanwhile: that one is at the name
        // now, left as it is, and the answer must not seem to be there.
        error = EAGAIN;
    }
    if (error != 0) {
        close(fd);
        fd = -1;
    }
    return error;
}

}  // namespace posixfile
