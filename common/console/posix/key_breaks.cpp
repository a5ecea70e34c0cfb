// Ctrl+C that must not wait: behind a flood of input (a paste, a program's
// output sent as keys) and while output is owed (a full pipe, a stopped
// terminal), it acts at once. POSIX files of the key input only.
#include <cstring>

#include "key_queue.hpp"
#include "keys.hpp"
#include "output_queue.hpp"

namespace posixkeys {

// Ctrl+C while output is still owed (a full pipe, a stopped terminal): the
// run is to end at once, so the output and the keys typed before are given
// up, and the Ctrl+C is the program's next key.
void breakOwedOutput() {
    if (posixoutput::owed()) {
        posixoutput::giveUp();
        dropQueuedKeys();
    }
}

// A Ctrl+C behind a flood of input (a paste, a program's output sent as
// keys) acts at once: the keys still queued and the input before it are
// dropped (but for the screen's events, which the program still needs), and
// a paste it cuts short ends there. Keys typed just before one still come
// first, in order.
void takeBreakAtOnce() {
    const void* found = std::memchr(input.raw, keys::CtrlC, static_cast<size_t>(input.rawCount));
    if (found == nullptr) {
        return;
    }
    const auto at = static_cast<int32_t>(static_cast<const uint8_t*>(found) - input.raw);
    if (at + input.count <= BreakWaitsForKeyBytes) {
        return;
    }
    const auto queuedByte = [](int32_t index) -> uint8_t& {
        return input.queue[(input.head + index) % KeyQueueCapacity];
    };
    int32_t kept = input.scanCodeOwed && input.count > 0 ? 1 : 0;  // the program has its first byte already
    for (int32_t index = kept; index + 1 < input.count; ++index) {
        const uint8_t byte = queuedByte(index);
        if (byte != keys::Extended) {
            continue;
        }
        const uint8_t scanCode = queuedByte(++index);
        if (scanCode == scan::ScreenResized || scanCode == scan::ScreenWrittenOver) {
            queuedByte(kept++) = byte;
            queuedByte(kept++) = scanCode;
        }
    }
    input.count = kept;
    if (input.decoding.pasting) {
        pushKeyByte(keys::Extended);
        pushKeyByte(scan::PasteEnd);
    }
    keydecoder::State fresh{};
    fresh.utf8 = input.decoding.utf8;
    input.decoding = fresh;
    std::memmove(input.raw, input.raw + at, static_cast<size_t>(input.rawCount - at));
    input.rawCount -= at;
}

// Now and then, while keys are queued, the input that came meanwhile is read
// and looked at for a Ctrl+C.
void lookAhead() {
    if (++input.keyBytesSinceLook < LookAheadClockKeyBytes) {
        return;
    }
    input.keyBytesSinceLook = 0;
    const posixtiming::Nanoseconds now = posixtiming::now();
    if (now < input.nextLookAhead) {
        return;
    }
    input.nextLookAhead = posixtiming::after(now, LookAheadMs);
    if (input.rawCount == RawCapacity) {
        decodeInput(false);  // into the queue while it has room, to make room here
    }
    if (input.rawCount < RawCapacity) {
        (void)waitForInput(NoWait);
    }
    takeBreakAtOnce();
}

}  // namespace posixkeys
