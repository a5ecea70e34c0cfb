// +---------------------------------------------------------------------+
// | Process services on POSIX systems: start and end, run-time errors,  |
// | the command line, the environment, memory, the clock and the        |
// | character set. Only code for POSIX systems lives here.              |
// +---------------------------------------------------------------------+
//
// Every way out of the process, a signal's included, passes through leave:
// the terminal is left exactly as it was found, and no half-made answer file
// stays behind.
#include "process.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "console.hpp"
#include "key_input.hpp"
#include "locale_charset.hpp"
#include "platform.hpp"
#include "output_queue.hpp"
#include "screen_output.hpp"
#include "signals.hpp"
#include "terminal_mode.hpp"
#include "text_file.hpp"
#include "timing.hpp"

extern char** environ;

namespace posixprocess {
namespace {

constexpr int WaitForever = -1;

struct Process {
    int argumentCount;
    char** arguments;
    char path[PATH_MAX + 1];
    bool utf8Text;
};

Process process;


constexpr const char* LocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};  // the first set one counts

const char* requestedLocale() {
    for (const char* variable : LocaleVariables) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            return name;
        }
    }
    return nullptr;
}

// Asks the C library once, then puts it back into the "C" locale, so that
// nothing else it does for the console changes with the user's locale.
void decideCharacterSet() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    process.utf8Text =
        localecharset::isUtf8(chosen, chosen != nullptr ? nl_langinfo(CODESET) : nullptr, requestedLocale());
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace

void leave(uint8_t exitCode, int signal) {
    posixoutput::giveUp();  // what is still owed is dropped: the way out waits for no reader
    posixkeys::forgetWithOwedReport();
    restoreAndRemove();
    if (signal != 0) {
        posixsignals::endBy(signal, exitCode);
    }
    _exit(exitCode);
}

void restoreAndRemove() {
    posixterminal::restore();
    console::textfile::removeUnfinished();
}

void releaseTerminal() {
    posixkeys::forgetWithOwedReport();
    posixterminal::restore();
}

void actOnEndings() {
    if (posixsignals::endingSignal() != 0) {
        leave(ExitBySignal, posixsignals::endingSignal());
    }
    // A SIGINT from outside is the break the system noticed: the run ends at
    // once, silently, whatever is still unwritten.
    if (posixsignals::interrupted()) {
        leave(console::ExitBreak);
    }
}

int32_t runtimeErrorNumber(int error) {
    return (error == ENOSPC || error == 0) ? console::ErrorDiskFull : error;
}

int32_t writeAll(int descriptor, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written == 0) {
            return console::ErrorDiskFull;
        }
        if (errno == EINTR) {
            actOnEndings();
            continue;
        }
        if (errno == EAGAIN) {
            pollfd wait{descriptor, POLLOUT, 0};
            poll(&wait, 1, WaitForever);
            continue;
        }
        return runtimeErrorNumber(errno);
    }
    return 0;
}

const char* programName() {
    const char* path = process.argumentCount > 0 ? process.arguments[0] : "";
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/') {
            name = at + 1;
        }
    }
    return name;
}

}  // namespace posixprocess

namespace console {

void endProcess(uint8_t exitCode) {
    posixscreen::finishOutput();  // a signal that came meanwhile ends the process by itself
    posixprocess::leave(exitCode);
}

void platform::leave(uint8_t exitCode) { posixprocess::leave(exitCode); }

uint32_t clockMilliseconds() {
    return static_cast<uint32_t>(static_cast<uint64_t>(posixtiming::now() / posixtiming::PerMillisecond));
}

// The shell has split the command line already; the words are used as given.
const char* commandTail() { return ""; }
int32_t splitArgumentCount() {
    return posixprocess::process.argumentCount > 0 ? posixprocess::process.argumentCount - 1 : 0;
}
const char* splitArgument(int32_t number) {
    const posixprocess::Process& process = posixprocess::process;
    return (number >= 1 && number < process.argumentCount) ? process.arguments[number] : "";
}

const char* programPath() {
    posixprocess::Process& process = posixprocess::process;
    if (process.path[0] == '\0') {
        const ssize_t length = readlink("/proc/self/exe", process.path, PATH_MAX);
        if (length > 0) {
            process.path[length] = '\0';
        } else if (process.argumentCount > 0 && realpath(process.arguments[0], process.path) == nullptr) {
            std::snprintf(process.path, sizeof process.path, "%s", process.arguments[0]);
        }
    }
    return process.path;
}

const char* platform::environmentEntry(uint32_t& position) {
    if (environ == nullptr || environ[position] == nullptr) {
        return nullptr;
    }
    return environ[position++];
}

void* platform::claimMemory(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

bool textIsUtf8() { return posixprocess::process.utf8Text; }

CommandInterpreter commandInterpreter() { return CommandInterpreter::PosixShell; }

}  // namespace console

namespace {

// A standard stream the caller closed stays closed to the program: a
// descriptor of its own (the signals' pipe, the terminal) that took its
// number would get the stream's output instead. /dev/null, open for reading
// only, holds the number, so that a write fails as on a closed stream.
void holdClosedStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
            (void)open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free number: this one
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    posixprocess::process.argumentCount = argc;
    posixprocess::process.arguments = argv;
    holdClosedStreams();
    posixsignals::install();
    posixprocess::decideCharacterSet();
    programMain();
}
