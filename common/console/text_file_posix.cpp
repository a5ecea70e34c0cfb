// +---------------------------------------------------------------------+
// | The output text file on POSIX systems. Only code for POSIX systems  |
// | lives here; the programs reach it through console.hpp alone.        |
// +---------------------------------------------------------------------+

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "posix_write.hpp"
#include "text_file.hpp"

namespace {

int fileFd = -1;
char fileName[PATH_MAX + 1];

void fileFailed(int32_t errorNumber) { console::runtimeError(errorNumber); }

void writeFileBytes(const char* bytes, size_t count) {
    if (fileFd < 0) {
        fileFailed(EBADF);
    }
    const int32_t error = console::posix::writeAll(fileFd, bytes, count);
    if (error != 0) {
        fileFailed(error);
    }
}

}  // namespace

namespace console {

int32_t createTextFile(const char* name, bool ownerOnly) {
    constexpr mode_t Shared = 0666;      // less the umask, as usual
    constexpr mode_t Private = 0600;
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? Private : Shared);
    if (fd < 0) {
        return errno;
    }
    fileFd = fd;
    std::snprintf(fileName, sizeof fileName, "%s", name);
    return 0;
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
    if (unlink(fileName) != 0) {
        fileFailed(errno);
    }
}

void textfile::removeUnfinished() {
    if (fileFd >= 0) {
        close(fileFd);
        fileFd = -1;
        unlink(fileName);
    }
}

}  // namespace console
