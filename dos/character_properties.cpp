// Cell width and upper case for DOS, where text is never UTF-8: every byte of
// the code page is one cell, and only a..z have an upper case. Stands in for
// common/console/character_properties.cpp and its Unicode tables, which would
// not fit a .COM file.
#include "characters.hpp"

namespace characters {

int32_t cellWidth(uint32_t) { return 1; }

uint32_t upperCase(uint32_t codePoint) {
    return (codePoint >= 'a' && codePoint <= 'z') ? codePoint - ('a' - 'A') : codePoint;
}

}  // namespace characters
