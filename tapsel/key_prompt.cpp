#include "key_prompt.hpp"

#include "characters.hpp"
#include "console.hpp"
#include "keys.hpp"
#include "stopwatch.hpp"

namespace keyprompt {

KeyPromptSettings settings;

void setDefaults() {
    settings = KeyPromptSettings{};
    settings.keys = shortText("YN");
    settings.showList = true;
    settings.timeoutSeconds = NoTimeout;
}

void composePrompt() {
    if (!settings.showList) {
        return;
    }
    const bool utf8 = console::textIsUtf8();
    ShortText& prompt = settings.prompt;
    if (prompt.length > 0) {
        append(prompt, ' ');
    }
    append(prompt, '[');
    const ShortText& keyList = settings.keys;
    for (int32_t index = 0; index < keyList.length;) {
        const keylist::Entry entry = keylist::entryAt(keyList.text + index, keyList.length - index, utf8);
        if (index > 0) {
            append(prompt, ',');
        }
        keylist::appendKey(prompt, entry.key, utf8);  // whole or not at all
        index += entry.length;
    }
    append(prompt, "] ");
}

namespace {

// Bytes read from the console that are not yet part of a key: reading a
// character may take bytes that turn out to begin the next key.
uint8_t heldBytes[characters::LongestSequence];
int32_t heldCount;

uint8_t nextByte() {
    if (heldCount == 0) {
        return console::nextKeyByte();
    }
    const uint8_t byte = heldBytes[0];
    --heldCount;
    for (int32_t index = 0; index < heldCount; ++index) {
        heldBytes[index] = heldBytes[index + 1];
    }
    return byte;
}

bool byteWaiting() { return heldCount > 0 || console::keyWaiting(); }

// Puts bytes back in front of those still held.
void holdBytes(const char* bytes, int32_t count) {
    for (int32_t index = heldCount - 1; index >= 0; --index) {
        heldBytes[index + count] = heldBytes[index];
    }
    for (int32_t index = 0; index < count; ++index) {
        heldBytes[index] = static_cast<uint8_t>(bytes[index]);
    }
    heldCount += count;
}

// Keys typed before the prompt shows are no answer.
void discardTypeAhead() {
    heldCount = 0;
    console::discardTypeAhead();
}

// One key as the console queued it: in UTF-8 the bytes of a character wait
// together, so after a lead byte the rest its length asks for is read at
// once. A byte that begins no character is a key of its own, and bytes read
// past it (the lead byte of a sequence that breaks off) are kept for the
// next key.
KeyCode readCharacter(uint8_t first, bool utf8) {
    char bytes[characters::LongestSequence] = {static_cast<char>(first)};
    int32_t count = 1;
    const int32_t wanted = utf8 ? characters::sequenceLength(first) : 1;
    while (count < wanted && byteWaiting()) {
        bytes[count] = static_cast<char>(nextByte());
        ++count;
    }
    const keylist::Entry entry = keylist::entryAt(bytes, count, utf8);
    holdBytes(bytes + entry.length, count - entry.length);
    return entry.key;
}

// A paste that is pending is read past, to its end, as no key was pressed;
// so is the end of one whose start was dropped as type-ahead. Any other
// key is left pending (false).
bool pasteSkipped() {
    const uint8_t first = nextByte();
    if (first != keys::Extended) {
        holdBytes(reinterpret_cast<const char*>(&first), 1);
        return false;
    }
    const uint8_t scanCode = nextByte();
    if (scanCode != scan::PasteBegin && scanCode != scan::PasteEnd) {
        const uint8_t key[] = {first, scanCode};
        holdBytes(reinterpret_cast<const char*>(key), 2);
        return false;
    }
    while (scanCode == scan::PasteBegin) {
        if (nextByte() == keys::Extended && nextByte() == scan::PasteEnd) {
            break;
        }
    }
    return true;
}

// The timed wait. Returns true when the time ran out with no key pending; a
// pending key always wins, even one that arrives as the time runs out. A
// paste is no key and does not end it. The console sleeps between readings
// of the clock.
bool timedOut() {
    Stopwatch watch;
    stopwatch::start(watch, static_cast<uint32_t>(settings.timeoutSeconds) * MillisecondsPerSecond);
    stopwatch::update(watch);
    while (!stopwatch::expired(watch)) {
        if (heldCount > 0) {
            return false;
        }
        if (console::keyWithin(stopwatch::millisecondsLeft(watch)) && !pasteSkipped()) {
            return false;
        }
    }
    while (byteWaiting()) {
        if (!pasteSkipped()) {
            return false;
        }
    }
    return true;
}

// Reads keys until one is in the list or is Ctrl+C. Nothing pasted counts:
// a paste is no answer. Ctrl+C still does, since a paste carries no control
// characters and one inside it was typed.
KeyCode readValidKey() {
    const bool utf8 = console::textIsUtf8();
    bool pasting = false;
    for (;;) {
        const uint8_t first = nextByte();
        if (first == keys::Extended) {
            const uint8_t scanCode = nextByte();  // extended keys never count
            if (scanCode == scan::PasteBegin || scanCode == scan::PasteEnd) {
                pasting = scanCode == scan::PasteBegin;
            }
            continue;
        }
        KeyCode key = readCharacter(first, utf8);
        if (key == keys::CtrlC) {
            return key;
        }
        if (pasting) {
            continue;
        }
        if (key == keys::Enter && settings.defaultKey != NoKey &&
            keylist::positionOf(settings.keys, settings.defaultKey, utf8) > 0) {
            key = settings.defaultKey;
        }
        if (!settings.caseSensitive) {
            key = keylist::upperCase(key, utf8);
        }
        if (keylist::positionOf(settings.keys, key, utf8) > 0) {
            return key;
        }
    }
}

}  // namespace

void waitForKey() {
    const bool utf8 = console::textIsUtf8();
    console::writeText(settings.prompt);
    discardTypeAhead();
    KeyCode key = NoKey;
    // Without a keyboard no key can come: the timeout key is chosen at once.
    const bool timed = settings.timeoutSeconds > 0;
    if (!console::keyboardPresent() && !timed) {
        console::endWithoutKeyboard(ExitNoKeyChosen);
    }
    if (timed && !console::keyboardPresent()) {
        key = settings.timeoutKey;
    } else if (timed && timedOut()) {
        key = settings.timeoutKey;
    } else {
        key = readValidKey();
    }
    if (key == keys::CtrlC) {
        console::writeText("^C");
        console::writeLineBreak();
        console::endProcess(ExitCtrlC);
    }
    // The echo is the list's own character, which the key equals.
    const int32_t position = keylist::positionOf(settings.keys, key, utf8);
    if (!settings.quiet) {
        char bytes[characters::LongestSequence];
        const int32_t length = keylist::keyBytes(key, bytes, utf8);
        for (int32_t index = 0; index < length; ++index) {
            console::writeChar(bytes[index]);
        }
        console::writeLineBreak();
    }
    console::endProcess(static_cast<uint8_t>(position));
}

}  // namespace keyprompt
