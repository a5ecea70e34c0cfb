// +---------------------------------------------------------------------+
// | The console on Windows. Only code for Windows lives here; the       |
// | programs reach it through console.hpp alone.                        |
// +---------------------------------------------------------------------+
//
// Keys come from the console input buffer (CONIN$), never from standard
// input, as key events decoded by virtual-key code. Output goes to standard
// output, buffered until the program next waits for a key or asks for the
// cursor; a program that edits on the screen (drawOnScreen) writes to the
// console screen (CONOUT$) even when standard output is redirected. The
// screen buffer itself reports the cursor, so nothing is followed here. The
// screen is as wide as the buffer, where output wraps, and as high as the
// window; rows count from the window's top row.
//
// Without a console everything but reading a key works. Key events become
// key bytes in key_events.cpp; the command line, the program path and the
// environment come in the console's code page from process_texts.cpp.
//
// Ctrl+C and Ctrl+Break reach the program through the console control
// handler, which runs on a thread of the system's: it only counts the break
// and wakes the key wait, and the count becomes key bytes 3 in the normal
// flow.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "characters.hpp"
#include "console.hpp"
#include "key_events.hpp"
#include "keys.hpp"
#include "platform.hpp"
#include "text_file.hpp"
#include "support.hpp"

namespace {

// ===== Limits and timings ===============================================

constexpr int32_t KeyQueueCapacity = 1024;
constexpr DWORD RecordBatch = 64;
constexpr UINT ExitCodeLimit = 255;

// Input modes that would let the console act on keys before the program
// sees them, or queue events that are no keys.
constexpr DWORD CookedInputModes = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;


// ===== Console state ======================================================

HANDLE inputHandle = INVALID_HANDLE_VALUE;   // CONIN$
HANDLE screenHandle = INVALID_HANDLE_VALUE;  // CONOUT$, for cursor and size
HANDLE outputHandle = INVALID_HANDLE_VALUE;  // standard output, or the screen while drawing
bool drawing;
HANDLE breakEvent;
DWORD originalInputMode;
volatile LONG inputModeChanged;
int32_t columns = console::DefaultScreenColumns;
int32_t rows = console::DefaultScreenRows;

// Before setUp a break ends the process; afterwards it becomes a key.
volatile LONG breaksBecomeKeys;
volatile LONG pendingBreaks;

// ===== Keyboard input =====================================================

uint8_t keyQueue[KeyQueueCapacity];
int32_t keyHead;
int32_t keyCount;
INPUT_RECORD records[RecordBatch];

void pushKeyByte(uint8_t byte) {
    if (keyCount < KeyQueueCapacity) {
        keyQueue[(keyHead + keyCount) % KeyQueueCapacity] = byte;
        ++keyCount;
    }
}

uint8_t popKeyByte() {
    const uint8_t byte = keyQueue[keyHead];
    keyHead = (keyHead + 1) % KeyQueueCapacity;
    --keyCount;
    return byte;
}

void takeBreaks() {
    LONG breaks = InterlockedExchange(&pendingBreaks, 0);
    while (breaks > 0) {
        pushKeyByte(keys::CtrlC);
        --breaks;
    }
}

// ===== Low-level helpers ==================================================

void restoreInputMode() {
    if (InterlockedExchange(&inputModeChanged, 0) != 0) {
        SetConsoleMode(inputHandle, originalInputMode);
    }
}

// Keys may have been a secret (a masked line): nothing typed outlives the
// process in a buffer of the console's. Every way out passes here.
void leaveConsole() {
    SecureZeroMemory(keyQueue, sizeof keyQueue);
    SecureZeroMemory(records, sizeof records);
    keyCount = 0;
    restoreInputMode();
}

BOOL WINAPI onControlEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (breaksBecomeKeys == 0) {
            ExitProcess(ExitCodeLimit);
        }
        InterlockedIncrement(&pendingBreaks);
        SetEvent(breakEvent);
        return TRUE;
    }
    // The console window closes, or the user logs off: the process ends
    // here, so the console and the file are put right first.
    leaveConsole();
    console::textfile::removeUnfinished();
    ExitProcess(ExitCodeLimit);
}

int32_t errorNumberFor(DWORD error) {
    if (error == ERROR_SUCCESS || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        return console::ErrorDiskFull;
    }
    return static_cast<int32_t>(error > INT32_MAX ? INT32_MAX : error);
}

// Writes the whole block or reports the error number (0 for success).
int32_t writeAll(HANDLE handle, const char* bytes, size_t count) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return errorNumberFor(ERROR_INVALID_HANDLE);
    }
    while (count > 0) {
        const DWORD chunk = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
            return errorNumberFor(GetLastError());
        }
        if (written == 0) {
            return console::ErrorDiskFull;
        }
        bytes += written;
        count -= written;
    }
    return 0;
}

HANDLE openConsole(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool screenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
    return GetConsoleScreenBufferInfo(screenHandle, &info) != 0;
}

void readScreenSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screenInfo(info)) {
        return;
    }
    const int32_t bufferColumns = info.dwSize.X;
    const int32_t windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (bufferColumns > 0 && windowRows > 0) {
        columns = bufferColumns;
        rows = windowRows;
    }
}

// The screen changed size: a program that draws on it hears of it as a key.
void takeNewScreenSize() {
    readScreenSize();
    if (drawing && keyCount + 2 <= KeyQueueCapacity) {
        pushKeyByte(keys::Extended);
        pushKeyByte(scan::ScreenResized);
    }
}

// Takes the key events that wait in the console input buffer into the key
// queue, as many as it has room for; the rest stay in the console.
void readPendingInput() {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(inputHandle, &pending)) {
        console::runtimeError(errorNumberFor(GetLastError()));
    }
    while (pending > 0 && keyCount + characters::LongestSequence <= KeyQueueCapacity) {
        DWORD wanted = pending < RecordBatch ? pending : RecordBatch;
        const auto room = static_cast<DWORD>((KeyQueueCapacity - keyCount) / characters::LongestSequence);
        if (wanted > room) {
            wanted = room;
        }
        DWORD got = 0;
        if (!ReadConsoleInputW(inputHandle, records, wanted, &got)) {
            console::runtimeError(errorNumberFor(GetLastError()));
        }
        if (got == 0) {
            return;
        }
        for (DWORD index = 0; index < got; ++index) {
            if (records[index].EventType == WINDOW_BUFFER_SIZE_EVENT) {
                takeNewScreenSize();
                continue;
            }
            if (records[index].EventType != KEY_EVENT) {
                continue;
            }
            const KEY_EVENT_RECORD& event = records[index].Event.KeyEvent;
            const console::windows::KeyBytes key = console::windows::decodeKeyEvent(event);
            const WORD repeats = event.wRepeatCount == 0 ? 1 : event.wRepeatCount;
            for (WORD press = 0; press < repeats && keyCount + key.count <= KeyQueueCapacity; ++press) {
                for (int32_t byte = 0; byte < key.count; ++byte) {
                    pushKeyByte(key.bytes[byte]);
                }
            }
        }
        pending = pending > got ? pending - got : 0;
    }
}

const char* programName() {
    const char* path = console::programPath();
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/' || *at == ':') {
            name = at + 1;
        }
    }
    return name;
}

// A key is needed and there is no console to read it from: one line on
// standard error, and the run ends as a run-time error whose file is gone.
[[noreturn]] void noConsole(UINT exitCode) {
    console::flushOutput();
    char line[MAX_PATH + 64];
    const char* name = programName();
    size_t length = 0;
    // Without the extension, as the user typed it.
    for (; name[length] != '\0' && name[length] != '.' && length < MAX_PATH; ++length) {
        line[length] = static_cast<char>(name[length] >= 'A' && name[length] <= 'Z' ? name[length] - 'A' + 'a' : name[length]);
    }
    static const char Message[] = ": no console to read a key from\r\n";
    std::memcpy(line + length, Message, sizeof Message - 1);
    (void)writeAll(GetStdHandle(STD_ERROR_HANDLE), line, length + sizeof Message - 1);
    console::textfile::removeUnfinished();
    leaveConsole();
    ExitProcess(exitCode);
}

// Waits for console input or a break, at most `timeoutMs`, and takes what
// arrived.
void waitForInput(DWORD timeoutMs) {
    if (inputHandle == INVALID_HANDLE_VALUE) {
        noConsole(console::runtimeErrorExitCode(console::ErrorNoKeyboard));
    }
    const HANDLE waits[2] = {inputHandle, breakEvent};
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (result == WAIT_FAILED) {
        console::runtimeError(errorNumberFor(GetLastError()));
    }
    if (result == WAIT_OBJECT_0) {
        readPendingInput();
    }
    takeBreaks();
}

int32_t clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }


}  // namespace

// ===== The console interface ==============================================

namespace console {

void start() {
    screenHandle = openConsole("CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screenHandle == INVALID_HANDLE_VALUE || !screenInfo(info)) {
        screenHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    readScreenSize();
}

// Without a console (or one whose mode cannot be read or set) there is
// simply no keyboard; only a key read finds that out.
void setUp() {
    outputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (outputHandle == INVALID_HANDLE_VALUE) {
        runtimeError(errorNumberFor(GetLastError()));
    }
    // A parent may have told its children to ignore Ctrl+C; this one wants it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    InterlockedExchange(&breaksBecomeKeys, 1);
    inputHandle = openConsole("CONIN$");
    if (inputHandle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!GetConsoleMode(inputHandle, &originalInputMode)) {
        CloseHandle(inputHandle);
        inputHandle = INVALID_HANDLE_VALUE;
        return;
    }
    InterlockedExchange(&inputModeChanged, 1);
    if (!SetConsoleMode(inputHandle, originalInputMode & ~CookedInputModes)) {
        InterlockedExchange(&inputModeChanged, 0);
        CloseHandle(inputHandle);
        inputHandle = INVALID_HANDLE_VALUE;
    }
}

uint8_t nextKeyByte() {
    flushOutput();
    for (;;) {
        takeBreaks();
        if (keyCount > 0) {
            return popKeyByte();
        }
        waitForInput(INFINITE);
    }
}

bool keyWaiting() {
    takeBreaks();
    if (keyCount == 0 && inputHandle != INVALID_HANDLE_VALUE) {
        readPendingInput();
        takeBreaks();
    }
    return keyCount > 0;
}

// Events that are no keys (focus, menu) wake the wait but do not end it.
bool keyWithin(uint32_t milliseconds) {
    flushOutput();
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        takeBreaks();
        if (keyCount > 0) {
            return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        waitForInput(static_cast<DWORD>(deadline - now));
    }
}

void discardTypeAhead() {
    if (inputHandle != INVALID_HANDLE_VALUE) {
        readPendingInput();
    }
    takeBreaks();
    SecureZeroMemory(keyQueue, sizeof keyQueue);
    keyCount = 0;
    flushOutput();
}

bool keyboardPresent() { return inputHandle != INVALID_HANDLE_VALUE; }

void endWithoutKeyboard(uint8_t exitCode) { noConsole(exitCode); }

void drawOnScreen() {
    if (drawing) {
        return;
    }
    drawing = true;
    flushOutput();
    DWORD mode = 0;
    if (!GetConsoleMode(outputHandle, &mode) && screenHandle != INVALID_HANDLE_VALUE &&
        GetConsoleMode(screenHandle, &mode)) {
        outputHandle = screenHandle;  // standard output is no console: draw on the screen itself
    }
    if (inputHandle != INVALID_HANDLE_VALUE) {
        SetConsoleMode(inputHandle, (originalInputMode & ~CookedInputModes) | ENABLE_WINDOW_INPUT);
    }
}

int32_t cursorColumn() {
    flushOutput();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screenInfo(info)) {
        return 1;
    }
    return clamp(info.dwCursorPosition.X + 1, 1, columns);
}

int32_t cursorRow() {
    flushOutput();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screenInfo(info)) {
        return rows;
    }
    return clamp(info.dwCursorPosition.Y - info.srWindow.Top + 1, 1, rows);
}

void placeCursor(int32_t column, int32_t row) {
    if (column < 1 || column > columns || row < 1 || row > rows) {
        return;
    }
    flushOutput();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!screenInfo(info)) {
        return;
    }
    const COORD position{static_cast<SHORT>(column - 1), static_cast<SHORT>(info.srWindow.Top + row - 1)};
    SetConsoleCursorPosition(screenHandle, position);
}

int32_t screenColumns() { return columns; }
int32_t screenRows() { return rows; }

void platform::emit(const char* bytes, int32_t count) { bufferOutput(bytes, count); }

char platform::outputBuffer[16384];
const int32_t platform::OutputCapacity = sizeof platform::outputBuffer;

// A run-time error before setUp still reports on standard output.
int32_t platform::write(Stream stream, const char* bytes, int32_t count) {
    if (stream == Stream::StandardError) {
        return writeAll(GetStdHandle(STD_ERROR_HANDLE), bytes, static_cast<size_t>(count));
    }
    if (stream == Stream::ErrorReport && outputHandle == INVALID_HANDLE_VALUE) {
        outputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    return writeAll(outputHandle, bytes, static_cast<size_t>(count));
}

void platform::leave(uint8_t exitCode) {
    leaveConsole();
    ExitProcess(exitCode);
}

void endProcess(uint8_t exitCode) {
    flushOutput();
    platform::leave(exitCode);
}

uint32_t clockMilliseconds() { return static_cast<uint32_t>(GetTickCount64()); }

void* platform::claimMemory(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

// The system writes no dump of a console program unless someone set that up
// for it; there is nothing to switch off here.
void protectSecrets() {}

bool textIsUtf8() { return windows::consoleCodePage() == CP_UTF8; }

CommandInterpreter commandInterpreter() { return CommandInterpreter::CmdExe; }

}  // namespace console

int32_t console::windows::writeAll(HANDLE handle, const char* bytes, size_t count) {
    return ::writeAll(handle, bytes, count);
}

int32_t console::windows::errorNumberFor(DWORD error) { return ::errorNumberFor(error); }

int main() {
    breakEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    programMain();
}
