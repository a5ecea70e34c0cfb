// A new private file put at a name in one step, for an answer that holds a
// secret. POSIX files only.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace posixfile {

// Makes a new regular file of mode 0600 under an unpredictable name in the
// folder, created exclusively, and renames it onto `name` in the same folder,
// which replaces whatever had that name in one step. No descriptor opened
// before can reach the new file, so nothing written into it reaches an
// earlier reader of the old one. Sets `fd` (open for writing) and `made`, and
// returns 0; or returns the error number and leaves nothing behind. The
// caller keeps the signals that end the process blocked meanwhile, so that
// no way out finds the file under its temporary name.
int32_t putFreshFile(int folderFd, const char* name, int& fd, struct stat& made);

}  // namespace posixfile
