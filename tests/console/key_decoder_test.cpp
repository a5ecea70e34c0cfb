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
using keydecoder::State;
using keydecoder::Swallowing;

constexpr uint8_t Unknown = scan::Unknown;
constexpr uint8_t F(int number) { return static_cast<uint8_t>(scan::F1 + number - 1); }

const std::string E = "\x1b";
const std::string Begin = E + "[200~";
const std::string End = E + "[201~";

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

State freshState(bool utf8 = true) {
    State state{};
    state.utf8 = utf8;
    return state;
}

Decoded decode(State& state, const std::string& text, bool complete = false) {
    const std::vector<uint8_t> bytes = bytesOf(text);
    return decodeKey(state, bytes.data(), static_cast<int32_t>(bytes.size()), complete);
}

Decoded decode(const std::string& text, bool complete = false) {
    State state = freshState();
    return decode(state, text, complete);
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

// Decodes a stream the way the console does: whatever has arrived, waiting
// for more while the decoder asks for it, and deciding the rest at the end.
// Checks on the way that every result is well formed.
std::vector<uint8_t> decodeStream(State& state, const std::vector<uint8_t>& stream, size_t arrivalStep) {
    std::vector<uint8_t> keysOut;
    std::vector<uint8_t> pending;
    size_t next = 0;
    for (;;) {
        const bool complete = next == stream.size();
        int32_t idleRounds = 0;
        while (!pending.empty()) {
            const Decoded key = decodeKey(state, pending.data(), static_cast<int32_t>(pending.size()), complete);
            EXPECT_LE(key.consumed, static_cast<int32_t>(pending.size()));
            EXPECT_TRUE(key.keyCount >= 0 && key.keyCount <= keydecoder::MostKeyBytes);
            if (key.consumed == 0 && key.keyCount == 0) {
                EXPECT_FALSE(complete) << "complete input must always be decided";
                EXPECT_LT(pending.size(), static_cast<size_t>(keydecoder::LongestSequence));
                break;
            }
            // Keys without input come from a paste, a few at a time.
            idleRounds = key.consumed == 0 ? idleRounds + 1 : 0;
            if (idleRounds > 100000) {
                ADD_FAILURE() << "no progress";
                return keysOut;
            }
            if (key.keyCount > 0 && key.keyBytes[0] == keys::Extended) {
                EXPECT_EQ(key.keyCount, 2) << "a lone 0 byte would take the next key for its scan code";
            }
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

// The keys of a text that arrives at once and is followed by a pause.
std::vector<uint8_t> keysOf(const std::string& text, bool utf8 = true) {
    State state = freshState(utf8);
    return decodeStream(state, bytesOf(text), text.size());
}

std::vector<uint8_t> extended(uint8_t scanCode) { return {keys::Extended, scanCode}; }

std::vector<uint8_t> operator+(std::vector<uint8_t> left, const std::vector<uint8_t>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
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

// Consumed whole without waiting, giving nothing; what follows is left.
void expectNothing(const std::string& sequence) {
    const Decoded key = decode(sequence + "y");
    EXPECT_EQ(key.consumed, static_cast<int32_t>(sequence.size())) << shown(sequence);
    EXPECT_EQ(key.keyCount, 0) << shown(sequence);
    EXPECT_EQ(keysOf(sequence + "y"), bytesOf("y")) << shown(sequence);
}

struct Case {
    const char* sequence;
    uint8_t scanCode;
};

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
        {"[1~", scan::Home}, {"[4~", scan::End},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
    }
}

TEST(KeyDecoder, Modifiers) {
    // 2 Shift, 5 Ctrl, 6 Ctrl+Shift; kitty adds lock bits (65 = Caps Lock
    // alone), which change nothing. Keys with no code the programs use are
    // still keys.
    const Case cases[] = {
        {"[1;2D", scan::Left},      {"[1;2C", scan::Right},     {"[1;2A", scan::Up},
        {"[1;2H", scan::Home},      {"[3;2~", scan::Delete},    {"[1;6D", scan::CtrlLeft},
        {"[1;6C", scan::CtrlRight}, {"[5;6~", scan::CtrlPageUp}, {"[1;65D", scan::Left},
        {"[1;69D", scan::CtrlLeft}, {"[1;5A", Unknown},         {"[1;5B", Unknown},
        {"[3;5~", Unknown},         {"[2;5~", Unknown},         {"[1;2P", Unknown},
        {"[15;2~", Unknown},        {"[15;5~", Unknown},        {"O2P", Unknown},
        {"[1;1D", scan::Left},      {"[;5D", scan::CtrlLeft},   {"[1D", scan::Left},
        {"[1;5:1D", scan::CtrlLeft},
    };
    for (const Case& c : cases) {
        expectExtended(E + c.sequence, c.scanCode);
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

// ---------------------------------------------------------------- what is no key

TEST(KeyDecoder, WhatNoKeySendsGivesNothing) {
    const std::string cases[] = {
        // sequences of no key, modes and replies
        E + "[16~", E + "[99~", E + "[~", E + "[27;5;13~", E + "[Z", E + "[E", E + "OE", E + "[1;2;3D",
        E + "[2;2D", E + "[?1;2c", E + "[>1;2c", E + "[ q", E + "[?1;2$y", E + "Oz", E + "O ", E + "[4;5m",
        E + "[65535;65535;65535;65535;65535~", E + "[0n", E + "[?2004;1$y", E + "[[Z", E + "[1;99999999999D",
        // focus events
        E + "[I", E + "[O",
        // mouse reports: X10 (high positions too), SGR press and release, urxvt
        E + "[M !!", E + "[M#\xff\xff", E + "[M`~~", E + "[<0;12;5M", E + "[<0;12;5m", E + "[<64;200;50M",
        E + "[32;10;5M",
        // strings, ended by BEL or by ESC backslash
        E + "]11;rgb:0000/0000/0000\x07", E + "]11;rgb:0000/0000/0000" + E + "\\", E + "]0;caf\xc3\xa9\x07",
        E + "P1$r0m" + E + "\\", E + "P>|tmux 3.3a" + E + "\\", E + "_Gi=1;OK" + E + "\\", E + "^secret" + E + "\\",
        E + "Xstart of string\x07", E + "]\x07", E + "]" + E + "\\",
        // a stray end of paste
        End,
    };
    for (const std::string& sequence : cases) {
        expectNothing(sequence);
    }
}

TEST(KeyDecoder, AltWithAKeyGivesNothing) {
    const std::string cases[] = {
        E + "y", E + "N", E + "1", E + " ", E + "~", E + "o", E + "\x7f", E + "\x08", E + "\r", E + "\t",
        E + "\x01", E + std::string(1, '\0'), E + "\xc3\xa9", E + "\xe2\x82\xac",
        // Alt with a key of its own sequence, and the modifier forms with Alt
        E + E + "[A", E + E + "OA", E + E + "[1;5D", E + E + "[15~", E + "[1;3D", E + "[1;4D", E + "[1;7D",
        E + "[1;8D", E + "[1;9D", E + "[3;3~", E + "[5;7~", E + "O3P", E + "[1;3A",
    };
    for (const std::string& sequence : cases) {
        expectNothing(sequence);
    }
    // In single-byte text a byte above 127 is a character of its own.
    EXPECT_EQ(keysOf(E + "\xe9y", false), bytesOf("y"));
    EXPECT_EQ(keysOf(E + "\xc3\xa9y", false), bytesOf("\xa9y"));
}

TEST(KeyDecoder, AltWithAStringIntroducerAloneGivesNothing) {
    // ESC ] and a pause is Alt+]: nothing is swallowed after it.
    for (const char* second : {"]", "P", "_", "^", "X", "[", "O"}) {
        State state = freshState();
        const Decoded key = decode(state, E + second, true);
        EXPECT_EQ(key.consumed, 2) << second;
        EXPECT_EQ(key.keyCount, 0) << second;
        EXPECT_EQ(state.swallowing, Swallowing::Nothing) << second;
        const Decoded next = decode(state, "y");
        EXPECT_EQ(next.keyCount, 1) << second;
    }
}

// ---------------------------------------------------------------- cursor reports

TEST(KeyDecoder, CursorReportGivesItsNumbersAndNoKey) {
    const struct {
        const char* sequence;
        int32_t row;
        int32_t column;
    } cases[] = {{"[24;80R", 24, 80}, {"[1;1R", 1, 1}, {"[100;250R", 100, 250},
                 // the shape of Shift+F3 and Ctrl+F3 in some terminals: taken as a report
                 {"[1;2R", 1, 2}, {"[1;5R", 1, 5}};
    for (const auto& c : cases) {
        const Decoded key = decode(E + c.sequence + "y");
        EXPECT_EQ(key.consumed, static_cast<int32_t>(std::string(c.sequence).size()) + 1) << c.sequence;
        EXPECT_EQ(key.keyCount, 0) << c.sequence;
        EXPECT_TRUE(key.cursorReport) << c.sequence;
        EXPECT_EQ(key.reportRow, c.row) << c.sequence;
        EXPECT_EQ(key.reportColumn, c.column) << c.sequence;
    }
    for (const char* other : {"[?1;2R", "[;5R", "[5;R", "[R", "[1;2;3R"}) {
        const Decoded key = decode(E + other);
        EXPECT_FALSE(key.cursorReport) << other;
        EXPECT_EQ(key.consumed, static_cast<int32_t>(std::string(other).size()) + 1) << other;
    }
}

// While the report is due, an ESC right before it was the Esc key typed
// ahead of the answer; otherwise the two are Alt with the key of that shape.
TEST(KeyDecoder, EscBeforeADueReportIsTheEscKey) {
    const auto decodeDue = [](const std::string& text, bool complete = false) {
        State state = freshState();
        state.cursorReportDue = true;
        return decode(state, text, complete);
    };
    const Decoded esc = decodeDue(E + E + "[12;40R");
    EXPECT_EQ(esc.consumed, 1);
    ASSERT_EQ(esc.keyCount, 1);
    EXPECT_EQ(esc.keyBytes[0], keys::Escape);
    EXPECT_FALSE(esc.cursorReport);
    const Decoded report = decodeDue(E + "[12;40R");
    EXPECT_TRUE(report.cursorReport);
    EXPECT_EQ(report.reportRow, 12);
    EXPECT_EQ(report.reportColumn, 40);
    EXPECT_EQ(decodeDue(E + E + "[12;4").consumed, 0) << "its rest may still come";
    EXPECT_EQ(decodeDue(E + E + "[12;4", true).keyCount, 0) << "a report cut short is no report";
    const Decoded altUp = decodeDue(E + E + "[A");
    EXPECT_EQ(altUp.consumed, 4) << "Alt with a key stays Alt";
    EXPECT_EQ(altUp.keyCount, 0);

    const Decoded alt = decode(E + E + "[1;2R");
    EXPECT_EQ(alt.consumed, 7);
    EXPECT_EQ(alt.keyCount, 0);
    EXPECT_FALSE(alt.cursorReport);
}

// ---------------------------------------------------------------- single bytes and characters

TEST(KeyDecoder, SingleBytesPassThrough) {
    for (bool utf8 : {true, false}) {
        for (int byte = 1; byte < 256; ++byte) {
            if (byte == keys::Escape || byte == keys::DeleteCharacter) {
                continue;
            }
            const uint8_t input[] = {static_cast<uint8_t>(byte), 'x'};
            for (bool complete : {false, true}) {
                State state = freshState(utf8);
                const Decoded key = decodeKey(state, input, 2, complete);
                EXPECT_EQ(key.consumed, 1) << byte;
                EXPECT_EQ(key.keyCount, 1) << byte;
                EXPECT_EQ(key.keyBytes[0], byte) << byte;
            }
        }
    }
}

TEST(KeyDecoder, Utf8CharacterComesWhole) {
    for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\xc2\x80",
                                        "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf"}) {
        const Decoded key = decode(character + "x");
        EXPECT_EQ(key.consumed, static_cast<int32_t>(character.size())) << shown(character);
        ASSERT_EQ(key.keyCount, static_cast<int32_t>(character.size())) << shown(character);
        EXPECT_EQ(std::string(key.keyBytes, key.keyBytes + key.keyCount), character);
        // Cut short, it waits for the rest; after the pause its lead goes alone.
        for (size_t cut = 1; cut < character.size(); ++cut) {
            EXPECT_EQ(decode(character.substr(0, cut)).consumed, 0) << shown(character.substr(0, cut));
            const Decoded alone = decode(character.substr(0, cut), true);
            EXPECT_EQ(alone.consumed, 1);
            EXPECT_EQ(alone.keyCount, 1);
        }
    }
}

TEST(KeyDecoder, ByteThatStartsNoCharacterGoesAlone) {
    // continuation bytes, overlong forms, surrogates, beyond U+10FFFF, a
    // lead cut by another lead or by ASCII
    for (const std::string bytes : {"\x80", "\xbf", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xc3\xc3\xa9", "\xe2\x82x"}) {
        const Decoded key = decode(bytes);
        EXPECT_EQ(key.consumed, 1) << shown(bytes);
        EXPECT_EQ(key.keyCount, 1) << shown(bytes);
        EXPECT_EQ(key.keyBytes[0], static_cast<uint8_t>(bytes[0])) << shown(bytes);
    }
    // Single-byte text: every byte is a character.
    State state = freshState(false);
    EXPECT_EQ(decode(state, "\xc3\xa9").keyCount, 1);
}

TEST(KeyDecoder, BackspaceBecomesEightEitherWay) {
    for (uint8_t byte : {keys::DeleteCharacter, keys::Backspace}) {
        State state = freshState();
        const Decoded key = decodeKey(state, &byte, 1, false);
        EXPECT_EQ(key.consumed, 1);
        EXPECT_EQ(key.keyCount, 1);
        EXPECT_EQ(key.keyBytes[0], keys::Backspace);
    }
}

TEST(KeyDecoder, ZeroByteIsNotTakenAsAPrefix) {
    // Ctrl+2 sends 0; passed on bare, the next key would vanish as its scan code.
    EXPECT_EQ(keysOf(std::string(1, '\0') + "y"), extended(scan::CtrlTwo) + bytesOf("y"));
}

TEST(KeyDecoder, NothingToDecode) {
    State state = freshState();
    const uint8_t input[] = {'y'};
    EXPECT_EQ(decodeKey(state, input, 0, true).consumed, 0);
    EXPECT_EQ(decodeKey(state, input, 0, false).consumed, 0);
}

// ---------------------------------------------------------------- Esc and Ctrl+C

TEST(KeyDecoder, LoneEscWaitsThenIsEsc) {
    EXPECT_EQ(decode(E, false).consumed, 0);
    EXPECT_EQ(keysOf(E), bytesOf(E));
    EXPECT_EQ(keysOf(E + E), bytesOf(E + E));
    EXPECT_EQ(keysOf(E + E + "y"), bytesOf(E));  // Esc, then Alt+y
}

TEST(KeyDecoder, CtrlCIsNeverLost) {
    // Whatever it comes in, a Ctrl+C byte reaches the program.
    const std::string cases[] = {
        E + "\x03", E + "[\x03", E + "[1;\x03", E + "O\x03", E + "[[\x03", E + "[M \x03", E + "]0;title\x03",
        E + "P1$r\x03", E + "[" + std::string(60, '1') + "\x03", E + E + "[1\x03", E + "]" + E + "\x03",
    };
    for (const std::string& input : cases) {
        EXPECT_EQ(keysOf(input), bytesOf("\x03")) << shown(input);
        State state = freshState();
        EXPECT_EQ(decodeStream(state, bytesOf(input), 1), bytesOf("\x03")) << shown(input);
    }
    EXPECT_EQ(keysOf(Begin + "ab\x03" + "cd" + End), extended(scan::PasteBegin) + bytesOf("ab") +
                                                         extended(scan::PasteEnd) + bytesOf("\x03" "cd"));
}

TEST(KeyDecoder, ControlByteInsideSequenceEndsIt) {
    // An Enter or a new ESC in the middle is not swallowed: it is the next key.
    EXPECT_EQ(keysOf(E + "[1;\r"), bytesOf("\r"));
    EXPECT_EQ(keysOf(E + "[1;" + E + "[A"), extended(scan::Up));
    EXPECT_EQ(keysOf(E + "]0;title" + E + "[A"), extended(scan::Up));
    EXPECT_EQ(keysOf(E + "[M!" + E + "[B"), extended(scan::Down));
}

// ---------------------------------------------------------------- split input

TEST(KeyDecoder, SplitSequenceWaitsForTheRest) {
    // Every proper prefix of a sequence asks for more while input may follow.
    for (const char* sequence : {"[1;5D", "[15~", "OA", "O5D", "[[A", "[7$", "[A", "[24;80R", "[M!!!",
                                 "[200~", "]0;x\x07"}) {
        const std::string full = E + sequence;
        for (size_t cut = 1; cut < std::min<size_t>(full.size(), 3); ++cut) {
            EXPECT_EQ(decode(full.substr(0, cut), false).consumed, 0) << shown(full.substr(0, cut));
        }
        State state = freshState();
        EXPECT_EQ(decodeStream(state, bytesOf(full + "y"), 1), keysOf(full + "y")) << shown(full);
    }
}

TEST(KeyDecoder, SequenceCutByAPauseIsSwallowedToItsEnd) {
    // The rest of a report that comes after the pause is no text either.
    for (const char* head : {"[24;8", "[1;5", "[<0;1", "O5", "[M!", "]11;rgb:00", "P1$"}) {
        State state = freshState();
        const Decoded cut = decode(state, E + head, true);
        EXPECT_EQ(cut.consumed, static_cast<int32_t>(std::string(head).size()) + 1) << head;
        EXPECT_EQ(cut.keyCount, 0) << head;
        EXPECT_NE(state.swallowing, Swallowing::Nothing) << head;
        const std::string rest = std::string(head)[0] == ']' ? "00/00\x07" : std::string(head)[0] == 'P' ? "r" + E + "\\" : "0M";
        EXPECT_EQ(decodeStream(state, bytesOf(rest + "y"), 1), bytesOf("y")) << head;
    }
}

TEST(KeyDecoder, OverlongSequenceIsSwallowedAcrossReads) {
    // A caller whose buffer is full must not wait for a final byte forever,
    // and the rest of the sequence is still no text when it comes.
    const std::string longest = E + "[" + std::string(keydecoder::LongestSequence, '1');
    State state = freshState();
    const Decoded key = decode(state, longest, false);
    EXPECT_EQ(key.consumed, keydecoder::LongestControlSequence);
    EXPECT_EQ(key.keyCount, 0);
    EXPECT_EQ(state.swallowing, Swallowing::ControlSequence);
    EXPECT_EQ(decodeStream(state, bytesOf(std::string(500, '2') + ";5Dy"), 7), bytesOf("y"));
    const std::string shorter = longest.substr(0, keydecoder::LongestControlSequence - 1);
    EXPECT_EQ(decode(shorter, false).consumed, 0);
    // The same for Alt with such a sequence.
    const std::string alt = E + longest;
    EXPECT_GT(decode(alt.substr(0, keydecoder::LongestSequence)).consumed, 0);
}

TEST(KeyDecoder, LongStringIsSwallowedAcrossReads) {
    const std::string reply = E + "]52;c;" + std::string(5000, 'Q') + E + "\\";
    for (size_t step : {size_t{1}, size_t{2}, size_t{100}, size_t{512}}) {
        State state = freshState();
        EXPECT_EQ(decodeStream(state, bytesOf(reply + "y" + E + "]0;t\x07" + "z"), step), bytesOf("yz")) << step;
    }
}

// ---------------------------------------------------------------- pastes

TEST(KeyDecoder, PasteIsTextBetweenItsMarkers) {
    const std::vector<uint8_t> open = extended(scan::PasteBegin);
    const std::vector<uint8_t> close = extended(scan::PasteEnd);
    const struct {
        std::string pasted;
        std::string typed;
    } cases[] = {
        {"abc", "abc"},
        {"a\r\nb\nc\rd", "a b c d"},         // each line break is one space
        {"a\tb", "a b"},
        {"abc\r\n", "abc"},                  // line breaks at the end are dropped
        {"abc\n\r\n\r", "abc"},
        {"a\n\nb", "a  b"},
        {"\nab", " ab"},
        {"a\x01\x7f\x08" "b", "ab"},        // other control characters are dropped
        {"a" + E + "[31mb" + E + "]0;t\x07" "c" + E + "[A", "abc"},  // and so are escape sequences
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"a\xc2\x85" "b", "ab"},             // a C1 control
        {"\r\n", ""},
        {"", ""},
        {"y" + Begin + "n", "yn"},           // a start inside a paste is dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(Begin + c.pasted + End + "y"), open + bytesOf(c.typed) + close + bytesOf("y"))
            << shown(c.pasted);
        State state = freshState();
        EXPECT_EQ(decodeStream(state, bytesOf(Begin + c.pasted + End + "y"), 1),
                  open + bytesOf(c.typed) + close + bytesOf("y"))
            << shown(c.pasted);
    }
    // Single-byte text: a byte from 128 to 159 is a control character.
    EXPECT_EQ(keysOf(Begin + "a\x85\xe9" + End, false), open + bytesOf("a\xe9") + close);
}

TEST(KeyDecoder, PasteNeverGivesEnterOrAnEditingKey) {
    const std::string pasted = Begin + "line one\r\nline two\r\n\t" + E + "[D\x7f\x15\x1b" "\r" + End;
    const std::vector<uint8_t> keysOut = keysOf(pasted);
    const std::vector<uint8_t> body(keysOut.begin() + 2, keysOut.end() - 2);
    EXPECT_EQ(body, bytesOf("line one line two  "));  // the last break and the tab
}

TEST(KeyDecoder, ManyLineBreaksInAPasteTakeNoRoom) {
    // Line breaks are held as a count, however many there are.
    const std::string pasted = Begin + "a" + std::string(3000, '\n') + "b" + std::string(3000, '\n') + End;
    State state = freshState();
    const std::vector<uint8_t> keysOut = decodeStream(state, bytesOf(pasted), 512);
    EXPECT_EQ(keysOut, extended(scan::PasteBegin) + bytesOf("a" + std::string(3000, ' ') + "b") +
                           extended(scan::PasteEnd));
}

// ---------------------------------------------------------------- any input

TEST(KeyDecoder, BytesAfterASequenceAreLeftForTheNextCall) {
    const std::string input = E + "[A" + E + "OD" + "y" + E + "[1;5C" + "\x7f" + E + "[15~" + "\r";
    const std::vector<uint8_t> expected = {0, scan::Up, 0, scan::Left, 'y', 0, scan::CtrlRight, 8, 0, F(5), 13};
    EXPECT_EQ(keysOf(input), expected);
}

TEST(KeyDecoder, HowInputIsSplitDoesNotChangeTheKeys) {
    // Streams built from sequences, their cut-off heads, ESC and plain bytes:
    // arriving all at once or a byte at a time must give the same keys, and
    // every key must be well formed.
    const std::vector<std::string> pieces = {
        E + "[A", E + "[1;5D", E + "[15~", E + "OP", E + "O5C", E + "[[B", E + "[7^", E + "[2$", E + "[",
        E + "[1;", E + "O", E, "y", "N", "\x7f", std::string(1, '\0'), "\x03", "[", "O", "~", "5", ";",
        "\xe9", "\xc3\xa9", "\xe2\x82", "\xac", E + "[?25h", E + "[<0;1;1M", E + "[M", "!", E + "]0;",
        "\x07", E + "\\", Begin, End, "\r\n", "\t", E + "[24;80R", E + E + "[B", E + "P", "\n"};
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 10);
        for (int piece = 0; piece < count; ++piece) {
            text += pieces[random() % pieces.size()];
        }
        const std::vector<uint8_t> stream = bytesOf(text);
        State whole = freshState();
        const std::vector<uint8_t> atOnce = decodeStream(whole, stream, stream.size());
        State bytewise = freshState();
        EXPECT_EQ(decodeStream(bytewise, stream, 1), atOnce) << shown(text);
        State threes = freshState();
        EXPECT_EQ(decodeStream(threes, stream, 3), atOnce) << shown(text);
    }
}

}  // namespace
