// +---------------------------------------------------------------------+
// | The output text file on DOS. Only code for DOS lives here; the      |
// | programs reach it through console.hpp alone.                        |
// +---------------------------------------------------------------------+
#include <cstddef>
#include <cstdint>

#include "console.hpp"
#include "dos_calls.hpp"
#include "handles.hpp"
#include "text_file.hpp"

namespace {

using dos::Registers;

constexpr int32_t FileNameCapacity = ShortTextCapacity + 1;
constexpr int32_t NoHandle = -1;
constexpr int32_t ErrorInvalidHandle = 6;

int32_t fileHandle = NoHandle;
char fileName[FileNameCapacity];

void fileFailed(int32_t errorNumber) { console::runtimeError(errorNumber); }

void writeFileBytes(const char* bytes, size_t count) {
    if (fileHandle == NoHandle) {
        fileFailed(ErrorInvalidHandle);
    }
    const int32_t error = dosconsole::writeHandle(static_cast<uint32_t>(fileHandle), bytes, count);
    if (error != 0) {
        fileFailed(error);
    }
}

// Closes the output file; returns 0 or DOS's error number.
int32_t closeHandle() {
    Registers call{dos::function(dos::CloseFile), static_cast<uint32_t>(fileHandle), 0, 0, 0, 0, false, false};
    fileHandle = NoHandle;  // written or not, the file is the user's from here on
    dos::callDos(call);
    return call.carry ? static_cast<int32_t>(dos::word(call.ax)) : 0;
}

int32_t deleteNamedFile() {
    Registers call{dos::function(dos::DeleteFile), 0, 0, dos::offsetOf(fileName), 0, 0, false, false};
    dos::callDos(call);
    return call.carry ? static_cast<int32_t>(dos::word(call.ax)) : 0;
}

}  // namespace

namespace console {

// DOS files have no owner: `ownerOnly` has nothing to act on.
int32_t createTextFile(const char* name, bool) {
    Registers call{dos::function(dos::CreateFile), 0, 0, dos::offsetOf(name), 0, 0, false, false};
    dos::callDos(call);
    if (call.carry) {
        return static_cast<int32_t>(dos::word(call.ax));
    }
    fileHandle = static_cast<int32_t>(dos::word(call.ax));
    copyText(fileName, FileNameCapacity, name);
    return 0;
}

void writeFileText(const char* text) { writeFileBytes(text, static_cast<size_t>(textLength(text))); }

void writeFileText(const ShortText& text) { writeFileBytes(text.text, text.length); }

void writeFileLineBreak() { writeFileBytes("\r\n", 2); }

void closeFile() {
    if (fileHandle == NoHandle) {
        return;
    }
    const int32_t error = closeHandle();
    if (error != 0) {
        fileFailed(error);
    }
}

void deleteFile() {
    const int32_t error = deleteNamedFile();
    if (error != 0) {
        fileFailed(error);
    }
}

// Ctrl+C that DOS noticed ends the run here: no half-made answer file stays.
void textfile::removeUnfinished() {
    if (fileHandle != NoHandle) {
        (void)closeHandle();
        (void)deleteNamedFile();
    }
}

}  // namespace console
