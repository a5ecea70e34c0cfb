// +---------------------------------------------------------------------+
// | The output text file on Windows. Only code for Windows lives here;  |
// | the programs reach it through console.hpp alone.                    |
// +---------------------------------------------------------------------+
//
// The name comes in the console's code page, as cmd.exe would pass it, and
// goes to the system as a wide text.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>

#include "console.hpp"
#include "platform.hpp"
#include "text_file.hpp"
#include "support.hpp"

namespace {

using console::windows::errorNumberFor;

constexpr DWORD PathCapacity = 32768;  // the longest path Windows knows

// An access list of one entry, full access for the user who runs the
// program, and none inherited from the folder.
const char OwnerOnlyAccessStart[] = "D:P(A;;FA;;;";
const char OwnerOnlyAccessEnd[] = ")";
constexpr size_t AccessTextCapacity = 256;

HANDLE fileHandle = INVALID_HANDLE_VALUE;
wchar_t fileName[PathCapacity];

void writeFileBytes(const char* bytes, size_t count) {
    if (fileHandle == INVALID_HANDLE_VALUE) {
        console::runtimeError(errorNumberFor(ERROR_INVALID_HANDLE));
    }
    console::flushOutput();  // the console or standard output itself shows its lines first
    const int32_t error = console::windows::writeAll(fileHandle, bytes, count);
    if (error != 0) {
        console::runtimeError(error);
    }
}

// An access list for a file only this user may open; nullptr (the usual
// access) where the system cannot make one.
PSECURITY_DESCRIPTOR ownerOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    alignas(TOKEN_USER) unsigned char userData[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenUser, userData, sizeof userData, &size);
    CloseHandle(token);
    char* sidText = nullptr;
    if (!known || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(userData)->User.Sid, &sidText)) {
        return nullptr;
    }
    char access[AccessTextCapacity];
    const int length =
        std::snprintf(access, sizeof access, "%s%s%s", OwnerOnlyAccessStart, sidText, OwnerOnlyAccessEnd);
    LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (length <= 0 || static_cast<size_t>(length) >= sizeof access ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorA(access, SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    return descriptor;
}

}  // namespace

namespace console {

int32_t createTextFile(const char* name, bool ownerOnly) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (ownerOnly) {
        attributes.lpSecurityDescriptor = ownerOnlyDescriptor();  // never freed, like all else
    }
    if (MultiByteToWideChar(windows::consoleCodePage(), 0, name, -1, fileName, PathCapacity) == 0) {
        const DWORD error = GetLastError();
        return static_cast<int32_t>(error > INT32_MAX ? INT32_MAX : error);
    }
    const HANDLE handle =
        CreateFileW(fileName, GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return static_cast<int32_t>(error > INT32_MAX ? INT32_MAX : error);
    }
    fileHandle = handle;
    return 0;
}

void writeFileText(const char* text) { writeFileBytes(text, std::strlen(text)); }

void writeFileText(const ShortText& text) { writeFileBytes(text.text, text.length); }

void writeFileLineBreak() { writeFileBytes("\r\n", 2); }

void closeFile() {
    if (fileHandle == INVALID_HANDLE_VALUE) {
        return;
    }
    const HANDLE handle = fileHandle;
    fileHandle = INVALID_HANDLE_VALUE;  // written or not, the file is the user's from here on
    if (!CloseHandle(handle)) {
        runtimeError(errorNumberFor(GetLastError()));
    }
}

void deleteFile() {
    if (!DeleteFileW(fileName)) {
        runtimeError(errorNumberFor(GetLastError()));
    }
}

void textfile::removeUnfinished() {
    if (fileHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(fileHandle);
        fileHandle = INVALID_HANDLE_VALUE;
        DeleteFileW(fileName);
    }
}

}  // namespace console
