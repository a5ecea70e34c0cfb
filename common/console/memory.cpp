// Memory as every platform gives it to the programs: running out ends the
// process, so that no caller has to look.
#include "console.hpp"
#include "platform.hpp"

namespace console {

void* allocate(size_t bytes) {
    void* block = platform::claimMemory(bytes);
    if (block == nullptr) {
        runtimeError(ErrorOutOfMemory);
    }
    return block;
}

}  // namespace console
