// The key prompt: settings, prompt composition and the key wait.
#pragma once

#include <cstdint>

#include "key_list.hpp"
#include "text.hpp"

struct KeyPromptSettings {
    ShortText prompt;
    ShortText keys;       // the bytes as given; keylist reads them as keys
    KeyCode defaultKey;   // NoKey for none
    bool caseSensitive;
    bool showList;
    bool quiet;
    int16_t timeoutSeconds;  // 0 or less: no timed wait
    KeyCode timeoutKey;   // NoKey for none
};

constexpr uint8_t ExitCtrlC = 255;
// Exit codes 1 to this are the chosen key's position in the list.
constexpr uint8_t HighestKeyPosition = ShortTextCapacity;
constexpr uint8_t ExitNoKeyChosen = 255;  // no keyboard, and no timeout key to choose
constexpr uint8_t ExitHelpOrRejected = 0;
constexpr int16_t NoTimeout = -1;

namespace keyprompt {

extern KeyPromptSettings settings;

// Puts the defaults into the settings: keys "YN", the list shown, no timeout.
void setDefaults();

// Rewrites the prompt as the text written before the wait (list shown).
void composePrompt();

// Writes the prompt, waits for a valid key, echoes it and ends the process.
[[noreturn]] void waitForKey();

}  // namespace keyprompt
