// +---------------------------------------------------------------------+
// | The process's texts on Windows: the command line, the program path  |
// | and the environment. Only code for Windows lives here.              |
// +---------------------------------------------------------------------+
//
// The programs see every text in the console's code page, as the command
// interpreter does when it reads a batch file: the command line, the program
// path and the environment come from the system's wide texts, and file names
// go back through them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "console.hpp"
#include "platform.hpp"
#include "support.hpp"

namespace {

constexpr DWORD PathCapacity = 32768;  // the longest path Windows knows

UINT codePage;
const char* tail;
const char* programPathText;
const char* environmentBlock;

// `count` wide characters, NULs included, as a new text in the console's
// code page; characters it lacks become its default character.
char* consoleText(const wchar_t* text, int count) {
    const UINT page = console::windows::consoleCodePage();
    const int size = WideCharToMultiByte(page, 0, text, count, nullptr, 0, nullptr, nullptr);
    auto* converted = static_cast<char*>(console::allocate(static_cast<size_t>(size) + 1));
    WideCharToMultiByte(page, 0, text, count, converted, size, nullptr, nullptr);
    converted[size] = '\0';
    return converted;
}

}  // namespace

UINT console::windows::consoleCodePage() {
    if (codePage == 0) {
        codePage = GetConsoleOutputCP();
        if (codePage == 0) {
            codePage = GetOEMCP();  // no console: what one would start with
        }
    }
    return codePage;
}

namespace console {

// The raw command line less the program name, which ends at its closing
// quote when it begins with one and at the first blank otherwise.
const char* commandTail() {
    if (tail == nullptr) {
        const wchar_t* next = GetCommandLineW();
        if (*next == L'"') {
            ++next;
            while (*next != L'\0' && *next != L'"') {
                ++next;
            }
            if (*next == L'"') {
                ++next;
            }
        } else {
            while (*next != L'\0' && *next != L' ' && *next != L'\t') {
                ++next;
            }
        }
        tail = consoleText(next, -1);
    }
    return tail;
}

int32_t splitArgumentCount() { return -1; }
const char* splitArgument(int32_t) { return ""; }

const char* programPath() {
    if (programPathText == nullptr) {
        static wchar_t path[PathCapacity];
        const DWORD length = GetModuleFileNameW(nullptr, path, PathCapacity);
        programPathText = consoleText(path, length < PathCapacity ? static_cast<int>(length) : 0);
    }
    return programPathText;
}

// The entries for the drives' folders begin with "=", which never matches a
// name.
const char* platform::environmentEntry(uint32_t& position) {
    if (environmentBlock == nullptr) {
        const wchar_t* block = GetEnvironmentStringsW();
        if (block == nullptr) {
            return nullptr;
        }
        // Entries end in NUL, and the block in one more.
        int count = 0;
        while (block[count] != L'\0' || (count > 0 && block[count - 1] != L'\0')) {
            ++count;
        }
        environmentBlock = consoleText(block, count + 1);
    }
    const char* entry = environmentBlock + position;
    if (*entry == '\0') {
        return nullptr;
    }
    position += static_cast<uint32_t>(std::strlen(entry)) + 1;
    return entry;
}

}  // namespace console
