// +---------------------------------------------------------------------+
// | Keeping a secret in the process on POSIX systems. Only code for     |
// | POSIX systems lives here; the programs reach it through console.hpp.|
// +---------------------------------------------------------------------+

#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "console.hpp"

namespace console {

// Both, since either alone leaves a way: a core limit of 0 is ignored by a
// core pattern that pipes to a program, and non-dumpable is Linux's alone.
// Non-dumpable also keeps other processes of the user's (ptrace, /proc/PID/mem)
// out of the memory.
void protectSecrets() {
    const rlimit none{0, 0};
    (void)setrlimit(RLIMIT_CORE, &none);
#ifdef __linux__
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace console
