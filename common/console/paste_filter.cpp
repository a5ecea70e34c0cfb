/*
 * Decides a paste one character at a time: line breaks are only counted as they come, and are paid
 * out as spaces once a later character proves they lay inside the text.
 */
#include "paste_filter.hpp"

#include "keys.hpp"

namespace pastefilter {

namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t FirstPrintable = 32;
constexpr uint8_t FirstC1 = 0x80;
constexpr uint8_t LastC1 = 0x9F;
constexpr uint8_t C1Lead = 0xC2;  // UTF-8 writes U+0080..U+009F as C2 80..C2 9F

bool isControl(const uint8_t* bytes, int32_t length, bool utf8) {
    const uint8_t first = bytes[0];
    if (first < FirstPrintable || first == keys::DeleteCharacter) {
        return true;
    }
    if (utf8) {
        // C2 A0 and above are printable, so the second byte decides.
        return length == 2 && first == C1Lead && bytes[1] <= LastC1;
    }
    return first >= FirstC1 && first <= LastC1;
}

}  // namespace

void begin(State& state) { state = State{0, false}; }

Action take(State& state, const uint8_t* bytes, int32_t length, bool utf8) {
    const uint8_t first = bytes[0];
    // The CR was already counted, so CR LF holds one break, while LF LF holds two.
    if (length == 1 && first == LineFeed && state.afterCarriageReturn) {
        state.afterCarriageReturn = false;
        return Action::Drop;
    }
    state.afterCarriageReturn = false;
    if (length == 1 && (first == CarriageReturn || first == LineFeed)) {
        state.afterCarriageReturn = first == CarriageReturn;
        ++state.heldBreaks;
        return Action::Drop;
    }
    if (length == 1 && first == keys::CtrlC) {
        // A paste whose end never comes must not lock the user in.
        state.heldBreaks = 0;
        return Action::Interrupt;
    }
    const bool tab = length == 1 && first == keys::Tab;
    // Tested before the held breaks, so a trailing control character releases none of them.
    if (!tab && isControl(bytes, length, utf8)) {
        return Action::Drop;
    }
    // The character is not taken yet: after two breaks, "b" is offered three times, giving
    // HeldSpace, HeldSpace, Type.
    if (state.heldBreaks > 0) {
        --state.heldBreaks;
        return Action::HeldSpace;
    }
    return tab ? Action::Space : Action::Type;
}

void finish(State& state) { state = State{0, false}; }

}  // namespace pastefilter
