// KEYFEED SCRIPT RESULT: runs one program under test in DOS and types its
// keys. The script (written by the DOSBox tests on the host) names the
// program, its raw command tail and, optionally, its whole environment, and
// then lists steps: keys, waits, Ctrl+Break and screen dumps. The feeder
// hooks int 16h, starts the program, serves its keyboard reads and tests
// from the steps, and at the end writes the program's exit code to RESULT.
//
// Script records, each one tag byte and its data:
//   'P' path NUL         the program to run
//   'T' length bytes     its command tail
//   'E' entry NUL        one environment entry (any 'E': exactly these)
//   'V' low high         int 10h with that AX before the start (a video mode,
//                        a font), BX 0
//   'C' column row       the cursor before the start, 0-based
//   'M' ticks            the BIOS clock set that many timer ticks before
//                        midnight before the start; the feeder then starts
//                        it again at 0 at midnight, as a PC's BIOS does
//                        (DOSBox's counts on into the next day)
//   'O'                  standard output closed before the start
//   'K' low high         one key as the BIOS gives it (AL, AH)
//   'W' ticks            no key for that many timer ticks (55 ms each)
//   'B'                  Ctrl+Break: int 1Bh, then the key 0000h
//   'X'                  Ctrl+C noticed by DOS: int 23h in the program
//   'S' name NUL         writes the screen and the cursor to a file
// A read past the last step gets Ctrl+C, so a program that wants more keys
// than the script has ends instead of hanging. Screen dumps that are left
// when the program has ended show the screen it left behind.
//
// Screen file: columns, rows, cursor column, cursor row (bytes, the cursor
// 0-based), then the characters of every row. Result file: exit code,
// termination type, 1 if a read went past the script, 1 if steps were left
// over, DOS's error number of a failed start (0 when it started), the
// timer ticks the program ran for (32 bits, low byte first), 1 if the
// program left int 1Bh changed, 1 if it left DOS's Ctrl+Break checking
// changed (the feeder switches it on for the program).
#include <cstddef>
#include <cstdint>

#include "dos_calls.hpp"

extern "C" {
void keyfeedKeyboardVector();
extern uint32_t keyfeedPreviousVector;
uint32_t keyfeedExecute(const char* path, const void* parameterBlock);
uint32_t serveKeyboard(uint32_t function);
[[noreturn]] void breakCaught();
}

namespace {

using dos::Registers;

constexpr size_t ScriptCapacity = 16384;
constexpr size_t EnvironmentCapacity = 16384;
constexpr size_t NameCapacity = 128;
constexpr size_t TailCapacity = 126;
constexpr uint32_t ParagraphSize = 16;
constexpr uint32_t OwnParagraphs = 0x1000;  // the whole 64 KiB segment
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t KeyboardVector = 0x16;
constexpr uint8_t CtrlBreakVector = 0x1B;
constexpr uint16_t CtrlCKey = 0x2E03;
constexpr uint32_t KeyAvailable = 0x10000;
constexpr uint32_t RaiseDosBreak = 0x20000;
constexpr uint8_t TimerVector = 0x1A;
constexpr uint8_t SetTimerTicks = 0x01;    // AH of int 1Ah: CX:DX the ticks since midnight
constexpr uint32_t TicksPerDay = 0x1800B0;  // the BIOS clock starts again at 0 here
constexpr uint32_t BiosDayFlag = 0x70;      // set by the BIOS when midnight passes
constexpr uint8_t KeyRead = 0x00;
constexpr uint8_t EnhancedKeyRead = 0x10;
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint16_t MonochromeTextSegment = 0xB000;
constexpr uint8_t MonochromeTextMode = 7;
constexpr int32_t DefaultRows = 25;
constexpr uint32_t NoAttributes = 0;  // a plain file, neither hidden nor read-only
constexpr uint8_t ReadAccess = 0;
constexpr uint8_t BreakExitCode = 255;

constexpr uint8_t StepProgram = 'P';
constexpr uint8_t StepTail = 'T';
constexpr uint8_t StepEnvironment = 'E';
constexpr uint8_t StepVideo = 'V';
constexpr uint8_t StepCursor = 'C';
constexpr uint8_t StepBeforeMidnight = 'M';
constexpr uint8_t StepCloseOutput = 'O';
constexpr uint8_t StepKey = 'K';
constexpr uint8_t StepWait = 'W';
constexpr uint8_t StepBreak = 'B';
constexpr uint8_t StepDosBreak = 'X';
constexpr uint8_t StepScreen = 'S';

// DOS's program start parameters.
struct [[gnu::packed]] ExecBlock {
    uint16_t environment;  // 0: a copy of ours
    uint16_t tailOffset;
    uint16_t tailSegment;
    uint16_t firstFcbOffset;
    uint16_t firstFcbSegment;
    uint16_t secondFcbOffset;
    uint16_t secondFcbSegment;
};

uint8_t script[ScriptCapacity];
size_t scriptLength;
size_t step;  // the next step to serve

alignas(ParagraphSize) char environment[EnvironmentCapacity];
size_t environmentUsed;
const char* programName = "";
uint8_t tail[TailCapacity + 2];
ExecBlock execBlock;

bool hooked;
uint32_t inDosFlag;  // segment:offset of DOS's busy flag
bool waitStarted;
uint32_t waitLeft;
uint32_t lastTick;
bool breakDelivered;
bool pastScript;
bool midnightPlayed;

char scriptName[NameCapacity];
char resultName[NameCapacity];
uint8_t rowBuffer[256];

[[noreturn]] void quit(uint8_t exitCode) {
    if (hooked) {
        dos::restoreVector(KeyboardVector, keyfeedPreviousVector);
        hooked = false;
    }
    Registers call{dos::function(dos::Terminate, exitCode), 0, 0, 0, 0, 0, false, false};
    dos::callDos(call);
    __builtin_unreachable();
}

int32_t createFile(const char* name) {
    Registers call{dos::function(dos::CreateFile), 0, NoAttributes, dos::offsetOf(name), 0, 0, false, false};
    dos::callDos(call);
    return call.carry ? -1 : static_cast<int32_t>(dos::word(call.ax));
}

void writeBytes(int32_t handle, const void* bytes, size_t count) {
    Registers call{dos::function(dos::WriteFile), static_cast<uint32_t>(handle), count, dos::offsetOf(bytes), 0, 0,
                   false, false};
    dos::callDos(call);
}

void closeHandle(int32_t handle) {
    Registers call{dos::function(dos::CloseFile), static_cast<uint32_t>(handle), 0, 0, 0, 0, false, false};
    dos::callDos(call);
}

// The next word of the helper's own command tail, NUL-terminated.
size_t takeWord(size_t position, uint8_t length, char* word) {
    const uint16_t psp = dos::ownSegment();
    while (position < length && dos::farByte(psp, dos::PspCommandTail + 1 + position) == ' ') {
        ++position;
    }
    size_t used = 0;
    while (position < length && used + 1 < NameCapacity) {
        const auto character = static_cast<char>(dos::farByte(psp, dos::PspCommandTail + 1 + position));
        if (character == ' ') {
            break;
        }
        word[used++] = character;
        ++position;
    }
    word[used] = '\0';
    return position;
}

void readScript() {
    Registers open{dos::function(dos::OpenFile, ReadAccess), 0, 0, dos::offsetOf(scriptName), 0, 0, false, false};
    dos::callDos(open);
    if (open.carry) {
        quit(1);
    }
    Registers read{dos::function(dos::ReadFile), dos::word(open.ax), ScriptCapacity, dos::offsetOf(script), 0, 0,
                   false, false};
    dos::callDos(read);
    scriptLength = read.carry ? 0 : dos::word(read.ax);
    closeHandle(static_cast<int32_t>(dos::word(open.ax)));
}

size_t textEnd(size_t position) {
    while (position < scriptLength && script[position] != 0) {
        ++position;
    }
    return position;
}

uint32_t ticks() { return dos::farDword(dos::BiosDataSegment, dos::BiosTimerTicks); }

void setClock(uint32_t count) {
    Registers call{dos::function(SetTimerTicks), 0, count >> 16, dos::word(count), 0, 0, false, false};
    dos::interrupt<TimerVector>(call);
    midnightPlayed = true;
}

// The BIOS's midnight: the clock back to 0 and the day flag set, seen by the
// program at its next clock reading after its next keyboard test.
void passMidnight() {
    const uint32_t now = ticks();
    if (!midnightPlayed || now < TicksPerDay) {
        return;
    }
    const uint32_t count = now - TicksPerDay;
    __asm__ volatile("movw %w0, %%fs\n\tmovl %1, %%fs:(%2)\n\tmovb $1, %%fs:(%3)"
                     :
                     : "r"(dos::BiosDataSegment), "r"(count), "r"(dos::BiosTimerTicks), "r"(BiosDayFlag)
                     : "memory");
}

// Ticks from `start` to now; a reading below the start is a midnight passed.
uint32_t ticksSince(uint32_t start) {
    const uint32_t now = ticks();
    return now >= start ? now - start : now + TicksPerDay - start;
}

// Takes the program, tail and environment records at the script's start.
void readHeader() {
    size_t position = 0;
    tail[0] = 0;
    tail[1] = CarriageReturn;
    while (position < scriptLength) {
        const uint8_t tag = script[position];
        if (tag == StepProgram) {
            programName = reinterpret_cast<const char*>(script + position + 1);
            position = textEnd(position + 1) + 1;
        } else if (tag == StepTail) {
            size_t length = script[position + 1];
            length = length > TailCapacity ? TailCapacity : length;
            for (size_t index = 0; index < length; ++index) {
                tail[1 + index] = script[position + 2 + index];
            }
            tail[0] = static_cast<uint8_t>(length);
            tail[1 + length] = CarriageReturn;
            position += 2 + script[position + 1];
        } else if (tag == StepVideo) {
            Registers call{static_cast<uint32_t>(script[position + 1] | script[position + 2] << 8), 0, 0, 0, 0, 0,
                           false, false};
            dos::callVideo(call);
            position += 3;
        } else if (tag == StepCursor) {
            constexpr uint8_t SetCursor = 0x02;
            const uint32_t page = dos::farByte(dos::BiosDataSegment, dos::BiosActivePage);
            Registers call{dos::function(SetCursor), page << 8, 0,
                           static_cast<uint32_t>(script[position + 2] << 8 | script[position + 1]), 0, 0, false,
                           false};
            dos::callVideo(call);
            position += 3;
        } else if (tag == StepBeforeMidnight) {
            setClock(TicksPerDay - script[position + 1]);
            position += 2;
        } else if (tag == StepCloseOutput) {
            closeHandle(static_cast<int32_t>(dos::StandardOutput));
            ++position;
        } else if (tag == StepEnvironment) {
            const size_t end = textEnd(position + 1);
            for (size_t index = position + 1; index <= end && environmentUsed + 2 < EnvironmentCapacity; ++index) {
                environment[environmentUsed++] = static_cast<char>(script[index]);
            }
            position = end + 1;
        } else {
            break;
        }
    }
    step = position;
}

void shrinkMemory() {
    Registers call{dos::function(dos::ResizeMemory), OwnParagraphs, 0, 0, 0, 0, false, false};
    dos::callDos(call);
}

void findInDosFlag() {
    uint32_t request = dos::function(dos::InDosFlag);
    uint32_t offset;
    uint16_t segment;
    __asm__ volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                     : "=b"(offset), "=r"(segment), "+a"(request)
                     :
                     : "memory");
    inDosFlag = static_cast<uint32_t>(segment) << 16 | dos::word(offset);
}

bool insideDos() {
    return dos::farByte(static_cast<uint16_t>(inDosFlag >> 16), dos::word(inDosFlag)) != 0;
}

// Counts the timer ticks seen since the wait began; true when they are done.
bool waitOver() {
    const uint32_t now = ticks();
    if (!waitStarted) {
        waitStarted = true;
        waitLeft = script[step + 1];
        lastTick = now;
    }
    if (now != lastTick) {
        lastTick = now;
        if (waitLeft > 0) {
            --waitLeft;
        }
    }
    return waitLeft == 0;
}

void dumpScreen(const char* name) {
    const int32_t handle = createFile(name);
    if (handle < 0) {
        return;
    }
    const uint16_t columns = dos::farWord(dos::BiosDataSegment, dos::BiosScreenColumns);
    const uint8_t lastRow = dos::farByte(dos::BiosDataSegment, dos::BiosLastScreenRow);
    const int32_t rows = lastRow != 0 ? lastRow + 1 : DefaultRows;
    const uint8_t page = dos::farByte(dos::BiosDataSegment, dos::BiosActivePage);
    const uint16_t start = dos::farWord(dos::BiosDataSegment, dos::BiosPageStart);
    const uint16_t video = dos::farByte(dos::BiosDataSegment, dos::BiosVideoMode) == MonochromeTextMode
                               ? MonochromeTextSegment
                               : ColourTextSegment;
    const uint32_t cursor = dos::BiosCursorPositions + 2U * page;
    const uint8_t header[4] = {static_cast<uint8_t>(columns), static_cast<uint8_t>(rows),
                               dos::farByte(dos::BiosDataSegment, cursor),
                               dos::farByte(dos::BiosDataSegment, cursor + 1)};
    writeBytes(handle, header, sizeof header);
    for (int32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns && column < sizeof rowBuffer; ++column) {
            const uint32_t cell = start + 2U * (static_cast<uint32_t>(row) * columns + column);
            rowBuffer[column] = dos::farByte(video, cell);
        }
        writeBytes(handle, rowBuffer, columns);
    }
    closeHandle(handle);
}

uint8_t breakState() {
    Registers call{dos::function(dos::BreakState, 0), 0, 0, 0, 0, 0, false, false};
    dos::callDos(call);
    return dos::lowByte(call.dx);
}

void setBreakState(uint8_t state) {
    Registers call{dos::function(dos::BreakState, 1), 0, 0, state, 0, 0, false, false};
    dos::callDos(call);
}

uint32_t vector(uint8_t number) {
    return dos::farDword(0, static_cast<uint32_t>(number) * sizeof(uint32_t));
}

struct Leftovers {
    bool ctrlBreakVector;
    bool breakState;
};

void writeResult(uint8_t exitCode, uint8_t kind, uint32_t startError, uint32_t ranFor, Leftovers left) {
    const int32_t handle = createFile(resultName);
    if (handle < 0) {
        return;
    }
    const uint8_t result[11] = {exitCode,
                               kind,
                               static_cast<uint8_t>(pastScript ? 1 : 0),
                               static_cast<uint8_t>(step < scriptLength ? 1 : 0),
                               static_cast<uint8_t>(startError),
                               dos::lowByte(ranFor),
                               dos::highByte(ranFor),
                               static_cast<uint8_t>(ranFor >> 16),
                               static_cast<uint8_t>(ranFor >> 24),
                               static_cast<uint8_t>(left.ctrlBreakVector ? 1 : 0),
                               static_cast<uint8_t>(left.breakState ? 1 : 0)};
    writeBytes(handle, result, sizeof result);
    closeHandle(handle);
}

void idle() { __asm__ volatile("sti\n\thlt"); }

// The dumps (and waits) that follow the last step the program took.
void finalScreens() {
    while (step < scriptLength && (script[step] == StepScreen || script[step] == StepWait)) {
        if (script[step] == StepWait) {
            step += 2;
            continue;
        }
        const char* name = reinterpret_cast<const char*>(script + step + 1);
        step = textEnd(step + 1) + 1;
        dumpScreen(name);
    }
}

}  // namespace

// One keyboard read (AH 00h, 10h) or test (AH 01h, 11h) of the program under
// test, answered from the script. A read waits until a key is due.
extern "C" uint32_t serveKeyboard(uint32_t function) {
    passMidnight();
    const bool take = function == KeyRead || function == EnhancedKeyRead;
    for (;;) {
        if (step >= scriptLength) {
            pastScript = true;
            return KeyAvailable | CtrlCKey;
        }
        const uint8_t tag = script[step];
        if (tag == StepKey) {
            const auto key = static_cast<uint16_t>(script[step + 1] | script[step + 2] << 8);
            if (take) {
                step += 3;
            }
            return KeyAvailable | key;
        }
        if (tag == StepWait) {
            if (waitOver()) {
                waitStarted = false;
                step += 2;
                continue;
            }
            if (!take) {
                return 0;
            }
            idle();
            continue;
        }
        if (tag == StepBreak) {
            if (!breakDelivered) {
                breakDelivered = true;
                __asm__ volatile("int $0x1B" ::: "memory");
            }
            if (take) {
                breakDelivered = false;
                ++step;
            }
            return KeyAvailable;
        }
        if (tag == StepDosBreak) {
            ++step;
            return RaiseDosBreak;
        }
        if (tag == StepScreen) {
            // DOS may test for keys while it is busy; files wait until it
            // is not.
            if (insideDos()) {
                if (!take) {
                    return 0;
                }
                idle();
                continue;
            }
            const char* name = reinterpret_cast<const char*>(script + step + 1);
            step = textEnd(step + 1) + 1;
            dumpScreen(name);
            continue;
        }
        step = scriptLength;  // an unknown record ends the script
    }
}

extern "C" void breakCaught() { quit(BreakExitCode); }

void programMain() {
    const uint8_t length = dos::farByte(dos::ownSegment(), dos::PspCommandTail);
    const size_t afterScript = takeWord(0, length, scriptName);
    (void)takeWord(afterScript, length, resultName);
    readScript();
    readHeader();
    shrinkMemory();
    findInDosFlag();

    const uint16_t segment = dos::ownSegment();
    if (environmentUsed > 0) {
        environment[environmentUsed++] = '\0';
        execBlock.environment =
            static_cast<uint16_t>(segment + dos::offsetOf(environment) / ParagraphSize);
    }
    constexpr uint16_t FirstFcb = 0x5C;
    constexpr uint16_t SecondFcb = 0x6C;
    execBlock.tailOffset = static_cast<uint16_t>(dos::offsetOf(tail));
    execBlock.tailSegment = segment;
    execBlock.firstFcbOffset = FirstFcb;
    execBlock.firstFcbSegment = segment;
    execBlock.secondFcbOffset = SecondFcb;
    execBlock.secondFcbSegment = segment;

    keyfeedPreviousVector = dos::hookVector(KeyboardVector, keyfeedKeyboardVector);
    hooked = true;
    const uint8_t originalBreakState = breakState();
    setBreakState(1);
    const uint32_t ctrlBreakVector = vector(CtrlBreakVector);
    const uint32_t startTicks = ticks();
    const uint32_t startError = keyfeedExecute(programName, &execBlock);
    const uint32_t ranFor = ticksSince(startTicks);
    const Leftovers left{vector(CtrlBreakVector) != ctrlBreakVector, breakState() != 1};
    setBreakState(originalBreakState);
    dos::restoreVector(KeyboardVector, keyfeedPreviousVector);
    hooked = false;

    uint8_t exitCode = 0;
    uint8_t kind = 0;
    if (startError == 0) {
        Registers code{dos::function(dos::ChildExitCode), 0, 0, 0, 0, 0, false, false};
        dos::callDos(code);
        exitCode = dos::lowByte(code.ax);
        kind = dos::highByte(code.ax);
    }
    finalScreens();
    writeResult(exitCode, kind, startError, ranFor, left);
    quit(0);
}
