#include "key_prompt.hpp"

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
    ShortText& prompt = settings.prompt;
    if (prompt.length > 0) {
        append(prompt, ' ');
    }
    append(prompt, '[');
    append(prompt, settings.keys.text[0]);
    for (int32_t index = 1; index < settings.keys.length; ++index) {
        append(prompt, ',');
        append(prompt, settings.keys.text[index]);
    }
    append(prompt, "] ");
}

namespace {

void discardTypeAhead() {
    while (console::keyWaiting()) {
        (void)console::nextKeyByte();
    }
}

// The timed wait. Returns true when the time ran out with no key pending; a
// pending key always wins, even one that arrives as the time runs out.
bool timedOut() {
    Stopwatch watch;
    stopwatch::start(watch, static_cast<float>(settings.timeoutSeconds));
    stopwatch::update(watch);
    while (!stopwatch::expired(watch)) {
        if (console::keyWaiting()) {
            return false;
        }
    }
    return stopwatch::expired(watch) && !console::keyWaiting();
}

// Reads keys until one is in the list or is Ctrl+C.
char readValidKey() {
    for (;;) {
        auto key = static_cast<char>(console::nextKeyByte());
        if (key == static_cast<char>(keys::Extended)) {
            (void)console::nextKeyByte();  // the scan code: extended keys never count
            continue;
        }
        if (key == static_cast<char>(keys::Enter) && settings.defaultKey != '\0' &&
            positionOf(settings.keys, settings.defaultKey) > 0) {
            key = settings.defaultKey;
        }
        if (!settings.caseSensitive) {
            key = upperCaseLetter(key);
        }
        if (key == static_cast<char>(keys::CtrlC) || positionOf(settings.keys, key) > 0) {
            return key;
        }
    }
}

}  // namespace

void waitForKey() {
    console::writeText(settings.prompt);
    discardTypeAhead();
    char key = '\0';
    if (settings.timeoutSeconds > 0 && timedOut()) {
        key = settings.timeoutKey;
    } else {
        key = readValidKey();
    }
    if (key == static_cast<char>(keys::CtrlC)) {
        console::writeText("^C");
        console::writeLineBreak();
        console::endProcess(ExitCtrlC);
    }
    if (!settings.quiet) {
        console::writeChar(key);
        console::writeLineBreak();
    }
    console::endProcess(static_cast<uint8_t>(positionOf(settings.keys, key)));
}

}  // namespace keyprompt
