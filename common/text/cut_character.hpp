// Texts cut at a byte limit: a ShortText filled from a longer argument ends
// where its room ends, which in UTF-8 may be inside a character.
// Freestanding: no library calls.
#pragma once

#include "text.hpp"

namespace cutcharacter {

// A full text may have been cut inside a UTF-8 character: that character's
// first bytes are dropped. Any other text is left as it is.
void dropCutCharacter(ShortText& text, bool utf8);

}  // namespace cutcharacter
