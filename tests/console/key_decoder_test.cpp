#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "key_decoder.hpp"
#include "keys.hpp"

namespace {

using keydecoder::decodeKey;
using keydecoder::Decoded;

constexpr uint8_t Unknown = scan::Unknown;
constexpr uint8_t F(int number) { return static_cast<uint8_t>(scan::F1 + number - 1); }

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

Decoded decode(const std::string& text, bool complete = false) {
    const std::vector<uint8_t> bytes = bytesOf(text);
    return decodeKey(bytes.data(), static_cast<int32_t>(bytes.size()), complete);
}

// Prints escapes readably in failure messages.
std::string shown(const std::string& text) {
    std::string out;
    for (const char signedByte : text) {
        const auto c = static_cast<unsigned char>(signedByte);
        if (c == 27) {
            out += "ESC ";
        } else if (c < 32 || c >= 127) {
            out += "\\x" + std::to_string(c) + " ";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Consumed whole, as one extended key; with `complete` false a known
// sequence must be decided without waiting for more input.
void expectExtended(const std::string& sequence, uint8_t scanCode, bool complete = false) {
    const Decoded key = decode(sequence, complete);
    EXPECT_EQ(key.consumed, static_cast<int32_t>(sequence.size())) << shown(sequence);
    EXPECT_EQ(key.keyCount, 2) << shown(sequence);
    EXPECT_EQ(key.keyBytes[0], keys::Extended) << shown(sequence);
    EXPECT_EQ(key.keyBytes[1], scanCode) << shown(sequence);
}

struct Case {
    const char* sequence;
    uint8_t scanCode;
};

const std::string E = "\x1b";

// ---------------------------------------------------------------- families

TEST(KeyDecoder, XtermAndFollowers) {
    const Case cases[] = {
        {"[A", scan::Up},       {"[B", scan::Down},     {"[C", scan::Right},
        {"[D", scan::Left},     {"[H", scan::Home},     {"[F", scan::End},
        {"[2~", scan::Insert},  {"[3~", scan::Delete},  {"[5~", scan::PageUp},
        {"[6~", scan::PageDown}, {"OP", F(1)},          {"OQ", F(2)},
        {"OR", F(3)},           {"OS", F(4)},           {"[15~", F(5)},
        {"[17~", F(6)},         {"[18~", F(7)},         {"[19~", F(8)},
        {"[20~", F(9)},         {"[21~", F(10)},        {"[23~", scan::F11},
        {"[24~", scan::F12},
        // Ctrl forms
        {"[1;5D", scan::CtrlLeft},   {"[1;5C", scan::CtrlRight}, {"[1;5H", scan::CtrlHome},
        {"[1;5F", scan::CtrlEnd},    {"[5;5~", scan::CtrlPageUp}, {"[6;5~", scan::CtrlPageDown},
        // older xterm: the modifier standing alone
        {"[5D", scan::CtrlLeft},     {"[5C", scan::CtrlRight},    {"O5D", scan::CtrlLeft},
        {"O5C", scan::CtrlRight},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, ApplicationCursorMode) {
    const Case cases[] = {
        {"OA", scan::Up}, {"OB", scan::Down}, {"OC", scan::Right}, {"OD", scan::Left},
        {"OH", scan::Home}, {"OF", scan::End},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, TmuxScreenAndVt220) {
    // tmux and screen send Home and End as VT220's Find and Select.
    const Case cases[] = {
        {"[1~", scan::Home}, {"[4~", scan::End}, {"[1;5~", scan::CtrlHome}, {"[4;5~", scan::CtrlEnd},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, Rxvt) {
    const Case cases[] = {
        {"[7~", scan::Home},        {"[8~", scan::End},         {"[11~", F(1)},
        {"[12~", F(2)},             {"[13~", F(3)},             {"[14~", F(4)},
        {"Od", scan::CtrlLeft},     {"Oc", scan::CtrlRight},    {"[7^", scan::CtrlHome},
        {"[8^", scan::CtrlEnd},     {"[5^", scan::CtrlPageUp},  {"[6^", scan::CtrlPageDown},
        // Shift forms: the plain key
        {"[d", scan::Left},         {"[c", scan::Right},        {"[a", scan::Up},
        {"[b", scan::Down},         {"[7$", scan::Home},        {"[2$", scan::Insert},
        // Ctrl+Shift counts as Ctrl
        {"[7@", scan::CtrlHome},
        // Ctrl+Up and Ctrl+Down have no code the programs use
        {"Oa", Unknown},            {"Ob", Unknown},            {"[3^", Unknown},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, LinuxConsole) {
    const Case cases[] = {
        {"[[A", F(1)}, {"[[B", F(2)}, {"[[C", F(3)}, {"[[D", F(4)}, {"[[E", F(5)},
        {"[[Z", Unknown}, {"[1~", scan::Home}, {"[4~", scan::End}, {"[25~", Unknown},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, Modifiers) {
    // 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all;
    // kitty adds lock bits (65 = Caps Lock alone), which change nothing.
    const Case cases[] = {
        {"[1;2D", scan::Left},      {"[1;2C", scan::Right},     {"[1;2A", scan::Up},
        {"[1;2H", scan::Home},      {"[3;2~", scan::Delete},    {"[1;6D", scan::CtrlLeft},
        {"[1;6C", scan::CtrlRight}, {"[5;6~", scan::CtrlPageUp}, {"[1;3D", Unknown},
        {"[1;4D", Unknown},         {"[1;7D", Unknown},         {"[1;8D", Unknown},
        {"[1;9D", Unknown},         {"[1;65D", scan::Left},     {"[1;69D", scan::CtrlLeft},
        {"[1;5A", Unknown},         {"[1;5B", Unknown},         {"[3;5~", Unknown},
        {"[2;5~", Unknown},         {"[1;2P", Unknown},         {"[15;2~", Unknown},
        {"[15;5~", Unknown},        {"O2P", Unknown},           {"[1;1D", scan::Left},
        {"[;5D", scan::CtrlLeft},   {"[1D", scan::Left},        {"[1;5:1D", scan::CtrlLeft},
        {"[1;99999999999D", Unknown},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, UnknownSequencesAreConsumedWhole) {
    const char* const cases[] = {
        "[16~", "[99~", "[~", "[200~", "[27;5;13~", "[Z", "[E", "OE", "[1;2;3D", "[2;2D",
        "[?1;2c", "[<0;12;5M", "[>1;2c", "[24;80R", "[ q", "[?1;2$y", "Oz", "O ", "[4;5m", "[I",
        "[65535;65535;65535;65535;65535~",
    };
    for (const char* sequence : cases) {
        expectExtended(E + sequence, Unknown);
    }
}

TEST(KeyDecoder, F5IsNeverTypedAsText) {
    // Every byte of F5 is taken in one key, whatever follows.
    const Decoded key = decode(E + "[15~y");
    EXPECT_EQ(key.consumed, 5);
    EXPECT_EQ(key.keyBytes[0], keys::Extended);
    EXPECT_EQ(key.keyBytes[1], F(5));
}

TEST(KeyDecoder, KeypadInApplicationMode) {
    const struct {
        const char* sequence;
        uint8_t character;
    } cases[] = {{"OM", keys::Enter}, {"Op", '0'}, {"Oy", '9'}, {"Ok", '+'}, {"Om", '-'}, {"Oj", '*'},
                 {"Oo", '/'}, {"On", '.'}};
    for (const auto& c : cases) {
        const Decoded key = decode(E + c.sequence);
        EXPECT_EQ(key.consumed, 3) << c.sequence;
        EXPECT_EQ(key.keyCount, 1) << c.sequence;
        EXPECT_EQ(key.keyBytes[0], c.character) << c.sequence;
    }
}

// ---------------------------------------------------------------- single bytes

TEST(KeyDecoder, SingleBytesPassThrough) {
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == keys::Escape || byte == keys::DeleteCharacter) {
            continue;
        }
        const uint8_t input[] = {static_cast<uint8_t>(byte), 'x'};
        for (bool complete : {false, true}) {
            const Decoded key = decodeKey(input, 2, complete);
            EXPECT_EQ(key.consumed, 1) << byte;
            EXPECT_EQ(key.keyCount, 1) << byte;
            EXPECT_EQ(key.keyBytes[0], byte) << byte;
        }
    }
}

TEST(KeyDecoder, BackspaceBecomesEightEitherWay) {
    for (uint8_t byte : {keys::DeleteCharacter, keys::Backspace}) {
        const Decoded key = decodeKey(&byte, 1, false);
        EXPECT_EQ(key.consumed, 1);
        EXPECT_EQ(key.keyCount, 1);
        EXPECT_EQ(key.keyBytes[0], keys::Backspace);
    }
}

TEST(KeyDecoder, ZeroByteIsNotTakenAsAPrefix) {
    // Ctrl+2 sends 0; passed on bare, the next key would vanish as its scan code.
    const uint8_t input[] = {0, 'y'};
    const Decoded key = decodeKey(input, 2, false);
    EXPECT_EQ(key.consumed, 1);
    EXPECT_EQ(key.keyCount, 2);
    EXPECT_EQ(key.keyBytes[0], keys::Extended);
    EXPECT_EQ(key.keyBytes[1], scan::CtrlTwo);
}

TEST(KeyDecoder, NothingToDecode) {
    const uint8_t input[] = {'y'};
    EXPECT_EQ(decodeKey(input, 0, true).consumed, 0);
    EXPECT_EQ(decodeKey(input, 0, false).consumed, 0);
}

// ---------------------------------------------------------------- Esc and Alt

TEST(KeyDecoder, LoneEscWaitsThenIsEsc) {
    EXPECT_EQ(decode(E, false).consumed, 0);
    const Decoded key = decode(E, true);
    EXPECT_EQ(key.consumed, 1);
    EXPECT_EQ(key.keyCount, 1);
    EXPECT_EQ(key.keyBytes[0], keys::Escape);
}

TEST(KeyDecoder, EscBeforeEscOrControlByteIsLone) {
    // ESC ESC, ESC Ctrl+C, ESC Enter, ESC Backspace, ESC and a high byte:
    // the first ESC is Esc and the next byte stays for the next call.
    for (uint8_t next : {uint8_t{27}, uint8_t{3}, uint8_t{13}, uint8_t{127}, uint8_t{200}}) {
        const uint8_t input[] = {27, next};
        for (bool complete : {false, true}) {
            const Decoded key = decodeKey(input, 2, complete);
            EXPECT_EQ(key.consumed, 1) << int{next};
            EXPECT_EQ(key.keyCount, 1) << int{next};
            EXPECT_EQ(key.keyBytes[0], keys::Escape) << int{next};
        }
    }
}

TEST(KeyDecoder, AltKeyIsAnUnknownExtendedKey) {
    for (const char* text : {"y", "N", "1", " ", "~", "o"}) {
        expectExtended(E + text, Unknown);
    }
}

// ---------------------------------------------------------------- split input

TEST(KeyDecoder, SplitSequenceWaitsForTheRest) {
    // Every proper prefix of a sequence asks for more while input may follow.
    for (const char* sequence : {"[1;5D", "[15~", "OA", "O5D", "[[A", "[7$", "[A"}) {
        const std::string full = E + sequence;
        for (size_t cut = 1; cut < full.size(); ++cut) {
            EXPECT_EQ(decode(full.substr(0, cut), false).consumed, 0) << shown(full.substr(0, cut));
        }
    }
}

TEST(KeyDecoder, CutSequenceIsConsumedAsUnknownOnceInputIsComplete) {
    for (const char* prefix : {"[", "[1", "[1;5", "[15", "O", "O5", "[[", "[ "}) {
        expectExtended(E + prefix, Unknown, true);
    }
}

TEST(KeyDecoder, ControlByteInsideSequenceEndsIt) {
    // Ctrl+C or a new ESC in the middle is not swallowed: the cut part is one
    // unknown key, and the byte is decoded next.
    for (const std::string& input : {E + "[1;\x03", E + "[1;" + E + "[A", E + "O\x03", E + "[[\x03"}) {
        const Decoded key = decode(input);
        const size_t cut = input.find_first_of(std::string("\x03") + E, 1);
        EXPECT_EQ(key.consumed, static_cast<int32_t>(cut)) << shown(input);
        EXPECT_EQ(key.keyBytes[0], keys::Extended) << shown(input);
        EXPECT_EQ(key.keyBytes[1], Unknown) << shown(input);
    }
}

TEST(KeyDecoder, BytesAfterASequenceAreLeftForTheNextCall) {
    const std::string input = E + "[A" + E + "OD" + "y" + E + "[1;5C" + "\x7f" + E + "[15~" + "\r";
    const std::vector<uint8_t> bytes = bytesOf(input);
    std::vector<uint8_t> keysOut;
    int32_t position = 0;
    while (position < static_cast<int32_t>(bytes.size())) {
        const Decoded key = decodeKey(bytes.data() + position, static_cast<int32_t>(bytes.size()) - position, false);
        ASSERT_GT(key.consumed, 0);
        position += key.consumed;
        keysOut.insert(keysOut.end(), key.keyBytes, key.keyBytes + key.keyCount);
    }
    const std::vector<uint8_t> expected = {0, scan::Up, 0, scan::Left, 'y', 0, scan::CtrlRight, 8, 0, F(5), 13};
    EXPECT_EQ(keysOut, expected);
}

TEST(KeyDecoder, OverlongSequenceIsGivenUpWithoutWaiting) {
    // A caller whose buffer is full must not wait for a final byte forever.
    const std::string longest = E + "[" + std::string(keydecoder::LongestSequence, '1');
    const Decoded key = decode(longest, false);
    EXPECT_EQ(key.consumed, keydecoder::LongestSequence);
    EXPECT_EQ(key.keyBytes[1], Unknown);
    const std::string shorter = longest.substr(0, keydecoder::LongestSequence - 1);
    EXPECT_EQ(decode(shorter, false).consumed, 0);
}

// ---------------------------------------------------------------- any input

// Decodes a stream the way the console does: whatever has arrived, waiting
// for more while the decoder asks for it, and deciding the rest at the end.
std::vector<uint8_t> decodeStream(const std::vector<uint8_t>& stream, size_t arrivalStep) {
    std::vector<uint8_t> keysOut;
    std::vector<uint8_t> pending;
    size_t next = 0;
    for (;;) {
        const bool complete = next == stream.size();
        while (!pending.empty()) {
            const Decoded key = decodeKey(pending.data(), static_cast<int32_t>(pending.size()), complete);
            EXPECT_LE(key.consumed, static_cast<int32_t>(pending.size()));
            if (key.consumed == 0) {
                EXPECT_FALSE(complete) << "complete input must always be decided";
                break;
            }
            EXPECT_TRUE(key.keyCount == 1 || key.keyCount == 2);
            // A lone 0 byte would take the next key for its scan code.
            EXPECT_FALSE(key.keyCount == 1 && key.keyBytes[0] == keys::Extended);
            EXPECT_TRUE(key.keyCount == 1 || key.keyBytes[0] == keys::Extended);
            keysOut.insert(keysOut.end(), key.keyBytes, key.keyBytes + key.keyCount);
            pending.erase(pending.begin(), pending.begin() + key.consumed);
        }
        if (complete) {
            return keysOut;
        }
        const size_t end = std::min(stream.size(), next + arrivalStep);
        pending.insert(pending.end(), stream.begin() + static_cast<std::ptrdiff_t>(next),
                       stream.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
    }
}

TEST(KeyDecoder, HowInputIsSplitDoesNotChangeTheKeys) {
    // Streams built from sequences, their cut-off heads, ESC and plain bytes:
    // arriving all at once or a byte at a time must give the same keys, and
    // every key must be well formed.
    const std::vector<std::string> pieces = {
        E + "[A", E + "[1;5D", E + "[15~", E + "OP", E + "O5C", E + "[[B", E + "[7^", E + "[2$", E + "[",
        E + "[1;", E + "O", E, "y", "N", "\x7f", std::string(1, '\0'), "\x03", "[", "O", "~", "5", ";",
        "\xe9", E + "[?25h", E + "[<0;1;1M"};
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int piece = 0; piece < count; ++piece) {
            text += pieces[random() % pieces.size()];
        }
        const std::vector<uint8_t> stream = bytesOf(text);
        const std::vector<uint8_t> whole = decodeStream(stream, stream.size());
        EXPECT_EQ(decodeStream(stream, 1), whole) << shown(text);
        EXPECT_EQ(decodeStream(stream, 3), whole) << shown(text);
    }
}

}  // namespace
