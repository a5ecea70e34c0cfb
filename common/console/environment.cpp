// The environment's search, the same on every platform, over the platform's
// walk through its entries.
#include "console.hpp"
#include "platform.hpp"

namespace console {

const char* environmentValue(const char* name) {
    uint32_t position = 0;
    for (const char* entry = platform::environmentEntry(position); entry != nullptr;
         entry = platform::environmentEntry(position)) {
        const char* value = environmentEntryValue(entry, name);
        if (value != nullptr) {
            return value;
        }
    }
    return nullptr;
}

}  // namespace console
