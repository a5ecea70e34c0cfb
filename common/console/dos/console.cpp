// +---------------------------------------------------------------------+
// | The console on DOS and the PC BIOS, for a .COM program built with   |
// | g++ -m16 (see this folder). Only code for DOS lives here; the programs     |
// | reach it through console.hpp alone.                                 |
// +---------------------------------------------------------------------+
//
// Keys come from the BIOS keyboard (int 16h), never from standard input.
// Output goes through DOS handle 1, buffered until the program next looks at
// the keyboard or the cursor, so the console driver draws it and knows where
// the cursor is. Cursor and screen size come from the BIOS. The command tail
// and the environment come from the program segment prefix.
//
// Ctrl+Break: the BIOS calls int 1Bh, which only notes it (start.S), so
// the key wait hands it out as 3. Ctrl+C that DOS itself notices during a
// service arrives at int 23h and ends the program with exit code 255.

#include <cstddef>
#include <cstdint>

#include "console.hpp"
#include "dos_calls.hpp"
#include "keys.hpp"
#include "handles.hpp"
#include "platform.hpp"
#include "text_file.hpp"

extern "C" {
void dosCtrlBreakVector();           // int 1Bh handler in start.S
extern volatile uint8_t dosCtrlBreakSeen;
[[noreturn]] void breakCaught();     // called from the int 23h handler
}

namespace {

using dos::Registers;

// ===== Limits =============================================================

constexpr size_t HeapCapacity = 4096;
constexpr size_t HeapAlignment = 4;
constexpr int32_t TailCapacity = 127;
constexpr int32_t PathCapacity = 128;
constexpr int32_t ValueCapacity = 4096;        // characters of one variable's value
constexpr int32_t EntryCapacity = ShortTextCapacity + 1 + ValueCapacity;  // a name, "=" and the value
constexpr uint32_t EnvironmentLimit = 0x8000;  // DOS keeps no larger environment
constexpr uint8_t ExitCodeLimit = 255;

// ===== BIOS =================================================================

constexpr uint8_t VideoSetMode = 0x00;
constexpr uint8_t VideoSetCursor = 0x02;
constexpr uint8_t VideoGetCursor = 0x03;
constexpr uint8_t VideoGetMode = 0x0F;
constexpr uint8_t VideoModeMask = 0x7F;  // bit 7 only asks to keep the screen
constexpr uint8_t LastCgaTextMode = 3;
constexpr uint8_t MonochromeTextMode = 7;
constexpr uint8_t ColourTextMode = 3;

constexpr uint8_t KeyRead = 0x00;
constexpr uint8_t KeyPeek = 0x01;
constexpr uint8_t EnhancedKeyRead = 0x10;
constexpr uint8_t EnhancedKeyPeek = 0x11;
constexpr uint8_t EnhancedPrefix = 0xE0;  // grey keys of the enhanced keyboard

constexpr uint8_t CtrlBreakVector = 0x1B;

// ===== State ==============================================================

int32_t columns = console::DefaultScreenColumns;
int32_t rows = console::DefaultScreenRows;

uint8_t readFunction = KeyRead;
uint8_t peekFunction = KeyPeek;
bool scanCodePending;
uint8_t pendingScanCode;

bool consoleSetUp;

constexpr uint32_t MinutesPerHour = 60;
constexpr uint32_t SecondsPerMinute = 60;
constexpr uint32_t MillisecondsPerSecond = 1000;
constexpr uint32_t MillisecondsPerHundredth = 10;
constexpr uint32_t MillisecondsPerDay = 86400000;
uint32_t lastClockReading;
uint32_t clockDays;  // milliseconds of the midnights passed
uint32_t savedCtrlBreakVector;
uint8_t savedBreakState;

alignas(HeapAlignment) unsigned char heap[HeapCapacity];
size_t heapUsed;

bool tailCopied;
char tailText[TailCapacity + 1];
bool pathCopied;
char pathText[PathCapacity + 1];
char entryText[EntryCapacity + 1];

// ===== DOS helpers ========================================================

uint16_t environmentSegment() { return dos::farWord(dos::ownSegment(), dos::PspEnvironment); }

// Puts the machine back as the program found it, before any end.
void restoreSystem() {
    if (consoleSetUp) {
        consoleSetUp = false;
        dos::restoreVector(CtrlBreakVector, savedCtrlBreakVector);
        Registers state{dos::function(dos::BreakState, 1), 0, 0, savedBreakState, 0, 0, false, false};
        dos::callDos(state);
    }
}

uint8_t activePage() { return dos::farByte(dos::BiosDataSegment, dos::BiosActivePage); }

// The cursor's row (high byte) and column (low byte), 0-based, once the
// console driver has drawn everything written so far.
uint32_t cursorPosition() {
    console::flushOutput();
    Registers call{dos::function(VideoGetCursor), static_cast<uint32_t>(activePage()) << 8, 0, 0, 0, 0, false, false};
    dos::callVideo(call);
    return call.dx;
}

// Whether a key waits, and which, without taking it.
bool biosKeyWaiting(uint16_t& key) {
    Registers call{dos::function(peekFunction), 0, 0, 0, 0, 0, false, false};
    dos::callKeyboard(call);
    key = dos::word(call.ax);
    return !call.zero;
}

bool biosKeyWaiting() {
    uint16_t key = 0;
    return biosKeyWaiting(key);
}

uint16_t biosReadKey() {
    Registers call{dos::function(readFunction), 0, 0, 0, 0, 0, false, false};
    dos::callKeyboard(call);
    return dos::word(call.ax);
}

// Ctrl+Break leaves the key 0000h behind on most BIOSes as well as calling
// int 1Bh; the two together are one Ctrl+C.
uint8_t takeCtrlBreak() {
    dosCtrlBreakSeen = 0;
    uint16_t key = 0;
    if (biosKeyWaiting(key) && key == 0) {
        (void)biosReadKey();
    }
    return keys::CtrlC;
}

}  // namespace

// Ctrl+C noticed by DOS: no output, the unfinished file goes, exit code 255.
extern "C" void breakCaught() {
    console::textfile::removeUnfinished();
    console::platform::leave(console::ExitBreak);
}

// ===== Writes to a handle ===================================================

int32_t dosconsole::writeHandle(uint32_t handle, const char* bytes, size_t count) {
    if (count == 0) {
        return 0;
    }
    Registers call{dos::function(dos::WriteFile), handle, count, dos::offsetOf(bytes), 0, 0, false, false};
    dos::callDos(call);
    if (call.carry) {
        return static_cast<int32_t>(dos::word(call.ax));
    }
    return dos::word(call.ax) < count ? console::ErrorDiskFull : 0;
}

// ===== The shared core's primitives ========================================

namespace console::platform {

void leave(uint8_t exitCode) {
    restoreSystem();
    Registers call{dos::function(dos::Terminate, exitCode), 0, 0, 0, 0, 0, false, false};
    dos::callDos(call);
    __builtin_unreachable();
}

char outputBuffer[256];
const int32_t OutputCapacity = sizeof outputBuffer;

void emit(const char* bytes, int32_t count) { bufferOutput(bytes, count); }

// Standard output and standard error are the only streams.
int32_t write(Stream stream, const char* bytes, int32_t count) {
    return dosconsole::writeHandle(stream == Stream::StandardError ? dos::StandardError : dos::StandardOutput, bytes,
                       static_cast<size_t>(count));
}

// The heap is one block, handed out from its start and never given back.
void* claimMemory(size_t bytes) {
    const size_t rounded = (bytes + HeapAlignment - 1) / HeapAlignment * HeapAlignment;
    if (bytes > HeapCapacity || rounded > HeapCapacity - heapUsed) {
        return nullptr;
    }
    void* block = heap + heapUsed;
    heapUsed += rounded;
    return block;
}

// The environment lies in another segment: each entry is copied.
const char* environmentEntry(uint32_t& position) {
    const uint16_t segment = environmentSegment();
    if (segment == 0) {
        return nullptr;
    }
    int32_t length = 0;
    while (position < EnvironmentLimit) {
        const auto character = static_cast<char>(dos::farByte(segment, position++));
        if (character == '\0') {
            break;
        }
        if (length < EntryCapacity) {
            entryText[length++] = character;
        }
    }
    entryText[length] = '\0';
    return length != 0 ? entryText : nullptr;  // the empty entry closes the list
}

}  // namespace console::platform

// ===== The console interface ==============================================

namespace console {

void start() {
    Registers mode{dos::function(VideoGetMode), 0, 0, 0, 0, 0, false, false};
    dos::callVideo(mode);
    const uint8_t current = dos::lowByte(mode.ax) & VideoModeMask;
    if (current > LastCgaTextMode && current != MonochromeTextMode) {
        Registers set{dos::function(VideoSetMode, ColourTextMode), 0, 0, 0, 0, 0, false, false};
        dos::callVideo(set);
    }
    const uint16_t biosColumns = dos::farWord(dos::BiosDataSegment, dos::BiosScreenColumns);
    const uint8_t lastRow = dos::farByte(dos::BiosDataSegment, dos::BiosLastScreenRow);
    columns = biosColumns != 0 ? biosColumns : DefaultScreenColumns;
    rows = lastRow != 0 ? lastRow + 1 : DefaultScreenRows;
    if ((dos::farByte(dos::BiosDataSegment, dos::BiosKeyboardFlags) & dos::EnhancedKeyboardPresent) != 0) {
        readFunction = EnhancedKeyRead;
        peekFunction = EnhancedKeyPeek;
    }
}

void setUp() {
    if (!consoleSetUp) {
        Registers state{dos::function(dos::BreakState, 0), 0, 0, 0, 0, 0, false, false};
        dos::callDos(state);
        savedBreakState = dos::lowByte(state.dx);
        Registers off{dos::function(dos::BreakState, 1), 0, 0, 0, 0, 0, false, false};
        dos::callDos(off);
        savedCtrlBreakVector = dos::hookVector(CtrlBreakVector, dosCtrlBreakVector);
        consoleSetUp = true;
    }
    // Standard output must be a handle DOS knows; the program writes to
    // nothing else.
    Registers handle{dos::function(dos::DeviceControl, 0), dos::StandardOutput, 0, 0, 0, 0, false, false};
    dos::callDos(handle);
    if (handle.carry) {
        runtimeError(static_cast<int32_t>(dos::word(handle.ax)));
    }
}

uint8_t nextKeyByte() {
    flushOutput();
    if (scanCodePending) {
        scanCodePending = false;
        return pendingScanCode;
    }
    for (;;) {
        if (dosCtrlBreakSeen != 0) {
            return takeCtrlBreak();
        }
        if (biosKeyWaiting()) {
            break;
        }
    }
    const uint16_t key = biosReadKey();
    const uint8_t character = dos::lowByte(key);
    const uint8_t scanCode = dos::highByte(key);
    if (key == 0) {
        dosCtrlBreakSeen = 0;
        return keys::CtrlC;
    }
    if (character == keys::Extended || (character == EnhancedPrefix && scanCode != 0)) {
        scanCodePending = true;
        pendingScanCode = scanCode;
        return keys::Extended;
    }
    return character;
}

bool keyWaiting() {
    flushOutput();
    return scanCodePending || dosCtrlBreakSeen != 0 || biosKeyWaiting();
}

// The BIOS has no wait for a key with a time limit: keyboard and clock are
// polled in turn.
bool keyWithin(uint32_t milliseconds) {
    const uint32_t start = clockMilliseconds();
    while (!keyWaiting()) {
        if (clockMilliseconds() - start >= milliseconds) {
            return false;
        }
    }
    return true;
}

void discardTypeAhead() {
    while (keyWaiting()) {
        (void)nextKeyByte();
    }
}

bool keyboardPresent() { return true; }

void endWithoutKeyboard(uint8_t exitCode) { endProcess(exitCode); }

void drawOnScreen() {}

int32_t cursorColumn() { return dos::lowByte(cursorPosition()) + 1; }

int32_t cursorRow() { return dos::highByte(cursorPosition()) + 1; }

void placeCursor(int32_t column, int32_t row) {
    if (column < 1 || column > columns || row < 1 || row > rows) {
        return;
    }
    flushOutput();
    const auto position = static_cast<uint32_t>((row - 1) << 8 | (column - 1));
    Registers call{dos::function(VideoSetCursor), static_cast<uint32_t>(activePage()) << 8, 0, position, 0, 0, false,
                   false};
    dos::callVideo(call);
}

int32_t screenColumns() { return columns; }
int32_t screenRows() { return rows; }


void endProcess(uint8_t exitCode) {
    flushOutput();
    platform::leave(exitCode);
}

// The time of day in milliseconds, with a day added for every reading below
// the last one: the clock starts again at 0 at midnight.
uint32_t clockMilliseconds() {
    Registers call{dos::function(dos::TimeOfDay), 0, 0, 0, 0, 0, false, false};
    dos::callDos(call);
    const uint32_t reading =
        ((static_cast<uint32_t>(dos::highByte(call.cx)) * MinutesPerHour + dos::lowByte(call.cx)) * SecondsPerMinute +
         dos::highByte(call.dx)) * MillisecondsPerSecond +
        static_cast<uint32_t>(dos::lowByte(call.dx)) * MillisecondsPerHundredth;
    if (reading < lastClockReading) {
        clockDays += MillisecondsPerDay;
    }
    lastClockReading = reading;
    return clockDays + reading;
}

// The tail is copied on first use, before anything could reuse the area
// that DOS keeps it in.
const char* commandTail() {
    if (!tailCopied) {
        tailCopied = true;
        const uint16_t psp = dos::ownSegment();
        int32_t length = dos::farByte(psp, dos::PspCommandTail);
        if (length > TailCapacity) {
            length = TailCapacity;
        }
        for (int32_t index = 0; index < length; ++index) {
            tailText[index] = static_cast<char>(dos::farByte(psp, dos::PspCommandTail + 1 + static_cast<uint32_t>(index)));
        }
        tailText[length] = '\0';
    }
    return tailText;
}

// DOS splits nothing: the shared splitter works on the raw tail.
int32_t splitArgumentCount() { return -1; }
const char* splitArgument(int32_t) { return ""; }

// Behind the environment's last entry and its closing NUL, DOS 3 and later
// keep a word count of further strings and then the program's full path.
const char* programPath() {
    if (!pathCopied) {
        pathCopied = true;
        const uint16_t segment = environmentSegment();
        if (segment == 0) {
            return pathText;
        }
        uint32_t offset = 0;
        while (offset < EnvironmentLimit && dos::farByte(segment, offset) != 0) {
            while (offset < EnvironmentLimit && dos::farByte(segment, offset) != 0) {
                ++offset;
            }
            ++offset;
        }
        constexpr uint32_t CountSize = 2;
        if (offset + 1 + CountSize >= EnvironmentLimit || dos::farWord(segment, offset + 1) == 0) {
            return pathText;
        }
        offset += 1 + CountSize;
        int32_t length = 0;
        while (length < PathCapacity && offset < EnvironmentLimit) {
            const auto character = static_cast<char>(dos::farByte(segment, offset));
            if (character == '\0') {
                break;
            }
            pathText[length++] = character;
            ++offset;
        }
        pathText[length] = '\0';
    }
    return pathText;
}

// DOS writes no memory dumps.
void protectSecrets() {}

// DOS text is in the code page: one byte, one character.
bool textIsUtf8() { return false; }

CommandInterpreter commandInterpreter() { return CommandInterpreter::CommandCom; }

}  // namespace console
