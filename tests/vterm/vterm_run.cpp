// Runs a program on a pseudo-terminal whose other side is an in-memory
// xterm-like terminal emulator (libvterm), types scripted keys once the
// program waits for them, and prints what the emulator shows.
//
// Usage: vterm_run COLUMNS ROWS SCRIPT -- PROGRAM [ARGUMENT...]
//
// SCRIPT is a file ("-" for standard input) of lines:
//   feed HEX     bytes put on the emulator's screen before the program
//                starts, as an earlier program would have left them
//   keys HEX     bytes typed in one go once the program waits for a key
//                (its terminal in raw mode, blocked in a read of it or a
//                poll without a time limit); then waits until the program
//                has read them all and waits again (or has ended); a long
//                run goes in parts, each taken whole before the next
//   paste HEX    like keys, but pasted: framed by the bracketed-paste
//                markers when the program has switched that mode on
//   show LABEL   prints the screen as it is once the program waits for a key
// Blank lines and lines starting with "#" are skipped. After the script the
// program is given time to end; then the screen is printed as "end" and the
// way it ended as "exit CODE" or "signal NUMBER".
//
// A printed screen is "screen LABEL", "cursor COLUMN ROW" (1-based), then one
// line per row with every cell between two bars, blanks included.
//
// The emulator answers the program's queries (the cursor position report)
// through the pseudo-terminal, as a real terminal does. With VTERM_RUN_LOG
// set, everything the program wrote is also copied into that file.
//
// Exit code: 0 when the script ran, 1 for a wrong command line, 2 when the
// program did not reach an awaited state in time (the screen is printed as
// "timeout"; the program is killed).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int WaitLimitMs = 15000;  // generous for busy CI machines
constexpr int PollStepMs = 5;
constexpr int QuietMs = 30;         // no output for this long: the screen is complete
constexpr int DrainAfterEndMs = 2000;
constexpr int UsageError = 1;
constexpr int TimedOut = 2;

struct Step {
    std::string command;
    std::string argument;
};

// ===== The emulator =====================================================

VTerm* terminal;
VTermScreen* screen;
int columns;
int rows;
std::string answers;  // what the emulator sends back, written to the program

void collectAnswer(const char* bytes, size_t length, void*) { answers.append(bytes, length); }

void openTerminal() {
    terminal = vterm_new(rows, columns);
    vterm_set_utf8(terminal, 1);
    vterm_output_set_callback(terminal, collectAnswer, nullptr);
    screen = vterm_obtain_screen(terminal);
    vterm_screen_reset(screen, 1);
}

void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

void printScreen(const std::string& label) {
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal), &cursor);
    std::cout << "screen " << label << "\n" << "cursor " << cursor.col + 1 << " " << cursor.row + 1 << "\n";
    for (int row = 0; row < rows; ++row) {
        std::string line = "|";
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            if (cell.chars[0] == 0 || cell.chars[0] == 0xffffffffu) {
                line += ' ';
                continue;
            }
            for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
                appendUtf8(line, cell.chars[index]);
            }
        }
        std::cout << line << "|\n";
    }
    std::cout.flush();
}

// ===== The program ======================================================

pid_t child = -1;
int master = -1;
std::string slaveName;  // the program's side of the pseudo-terminal
bool ended;
bool masterClosed;
int endStatus;
uint64_t received;  // bytes the program wrote to the terminal so far
std::ofstream outputLog;

void writeToProgram(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(master, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // the program is gone
        }
        done += static_cast<size_t>(written);
    }
}

void feedTerminal(const char* bytes, size_t length) {
    vterm_input_write(terminal, bytes, length);
    if (!answers.empty()) {
        const std::string reply = answers;
        answers.clear();
        writeToProgram(reply);
    }
}

// Moves what the program wrote into the emulator, waiting up to `waitMs`
// for it; returns the number of bytes.
size_t pump(int waitMs) {
    if (masterClosed) {
        if (waitMs > 0) {
            poll(nullptr, 0, waitMs);
        }
        return 0;
    }
    pollfd wait{master, POLLIN, 0};
    if (poll(&wait, 1, waitMs) <= 0) {
        return 0;
    }
    char bytes[4096];
    const ssize_t got = read(master, bytes, sizeof bytes);
    if (got <= 0) {
        if (got < 0 && errno == EINTR) {
            return 0;
        }
        masterClosed = true;  // every holder of the other side has closed it
        return 0;
    }
    received += static_cast<uint64_t>(got);
    if (outputLog.is_open()) {
        outputLog.write(bytes, got);
        outputLog.flush();
    }
    feedTerminal(bytes, static_cast<size_t>(got));
    return static_cast<size_t>(got);
}

void noteEnd() {
    if (!ended && waitpid(child, &endStatus, WNOHANG) == child) {
        ended = true;
    }
}

std::string procText(const char* name) {
    std::ifstream file("/proc/" + std::to_string(child) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A counter of /proc/PID/io ("rchar", "wchar"); -1 when it cannot be read.
int64_t ioCounter(const std::string& name) {
    std::istringstream lines(procText("io"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoll(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// True when the file descriptor of the program is its terminal, opened
// under its own name or as /dev/tty.
bool isTerminal(uint64_t fd) {
    const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    char target[PATH_MAX + 1];
    const ssize_t length = readlink(link.c_str(), target, PATH_MAX);
    if (length <= 0) {
        return false;
    }
    const std::string name(target, static_cast<size_t>(length));
    return name == slaveName || name == "/dev/tty";
}

// True when the program waits for input without a time limit, as
// /proc/PID/syscall shows it: a read of the terminal (not of a file, as the
// loader does at start), or a poll with no limit.
bool blockedForever() {
    struct WaitingCall {
        long number;
        int timeoutIndex;  // -1: the call itself has no time limit
        uint64_t noLimit;
    };
    static const std::vector<WaitingCall> x86_64 = {{0, -1, 0}, {7, 2, 0xffffffffu}, {271, 2, 0}};
    static const std::vector<WaitingCall> aarch64 = {{63, -1, 0}, {73, 2, 0}};
    utsname machine{};
    uname(&machine);
    const std::vector<WaitingCall>& calls = std::strcmp(machine.machine, "aarch64") == 0 ? aarch64 : x86_64;
    std::istringstream fields(procText("syscall"));
    std::string first;
    if (!(fields >> first) || first.empty() || first.find_first_not_of("0123456789") != std::string::npos) {
        return false;  // running, or not in a system call
    }
    std::vector<uint64_t> arguments;
    std::string field;
    while (fields >> field) {
        arguments.push_back(std::stoull(field, nullptr, 16));
    }
    const long number = std::stol(first);
    for (const WaitingCall& call : calls) {
        if (call.number != number) {
            continue;
        }
        if (call.timeoutIndex < 0) {
            return !arguments.empty() && isTerminal(arguments[0]);
        }
        return static_cast<size_t>(call.timeoutIndex) < arguments.size() &&
               (arguments[static_cast<size_t>(call.timeoutIndex)] & 0xffffffffu) == call.noLimit;
    }
    return false;
}

// The program has put the terminal in raw mode, waits for a key, and
// everything it wrote has reached the emulator. Output processing only adds bytes (CR before LF), so at least
// as many bytes as the program wrote must have arrived.
bool settled() {
    termios mode{};
    if (tcgetattr(master, &mode) != 0 || (mode.c_lflag & ICANON) != 0) {
        return false;  // the program has not yet taken the terminal for its keys
    }
    if (!blockedForever()) {
        return false;
    }
    const int64_t written = ioCounter("wchar");
    return written < 0 || static_cast<uint64_t>(written) <= received;
}

void startProgram(char** argv) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        std::exit(UsageError);
    }
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    slaveName = ptsname(master);
}

void stopProgram() {
    if (!ended && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, &endStatus, 0);
        ended = true;
    }
}

[[noreturn]] void timedOut(const std::string& what) {
    std::cout << "error timed out waiting for " << what << "\n";
    printScreen("timeout");
    stopProgram();
    std::exit(TimedOut);
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineFromNow() { return Clock::now() + std::chrono::milliseconds(WaitLimitMs); }

// Waits until the program waits for a key with its whole output shown, or has
// ended; true when it waits. `condition` adds a test of its own.
template <typename Condition>
bool waitUntilSettled(const std::string& what, Condition condition) {
    const Clock::time_point deadline = deadlineFromNow();
    for (;;) {
        pump(PollStepMs);
        noteEnd();
        if (ended) {
            return false;
        }
        if (condition() && settled()) {
            // Bytes may still be on their way through the pseudo-terminal.
            if (pump(QuietMs) == 0 && settled()) {
                return true;
            }
            continue;
        }
        if (Clock::now() > deadline) {
            timedOut(what);
        }
    }
}

void drainAfterEnd() {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(DrainAfterEndMs);
    while (!masterClosed && Clock::now() < deadline) {
        pump(PollStepMs);
    }
}

void waitForEnd() {
    const Clock::time_point deadline = deadlineFromNow();
    while (!ended) {
        pump(PollStepMs);
        noteEnd();
        if (!ended && Clock::now() > deadline) {
            timedOut("the program to end");
        }
    }
    drainAfterEnd();
}

// ===== The script =======================================================

std::string fromHex(const std::string& hex) {
    std::string bytes;
    std::string digits;
    for (const char character : hex) {
        if (character != ' ') {
            digits += character;
        }
    }
    if (digits.size() % 2 != 0) {
        std::cerr << "odd number of hex digits: " << hex << "\n";
        std::exit(UsageError);
    }
    for (size_t index = 0; index < digits.size(); index += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(index, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<Step> readScript(const std::string& path) {
    std::ifstream file;
    std::istream* input = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) {
            std::cerr << "cannot read " << path << "\n";
            std::exit(UsageError);
        }
        input = &file;
    }
    std::vector<Step> steps;
    std::string line;
    while (std::getline(*input, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.find(' ');
        Step step{line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)};
        if (step.command != "feed" && step.command != "keys" && step.command != "paste" && step.command != "show") {
            std::cerr << "unknown script line: " << line << "\n";
            std::exit(UsageError);
        }
        steps.push_back(step);
    }
    return steps;
}

// Where a long run of keys may be parted: before an ESC, or else where the
// next byte begins a character, at most `limit` bytes after `start`. A part
// fits the pseudo-terminal's buffer, so it arrives whole: no key's bytes are
// parted by a pause on a busy machine, which the program would take for a
// key cut short by a slow link.
size_t partEnd(const std::string& bytes, size_t start, size_t limit) {
    constexpr char Escape = '\x1b';
    constexpr unsigned char ContinuationMask = 0xC0;
    constexpr unsigned char Continuation = 0x80;
    if (bytes.size() - start <= limit) {
        return bytes.size();
    }
    const size_t escape = bytes.rfind(Escape, start + limit);
    if (escape != std::string::npos && escape > start) {
        return escape;
    }
    size_t end = start + limit;
    while (end > start + 1 && (static_cast<unsigned char>(bytes[end]) & ContinuationMask) == Continuation) {
        --end;
    }
    return end;
}

void typeKeys(const std::string& bytes) {
    constexpr size_t PartBytes = 1024;
    for (size_t start = 0; start < bytes.size();) {
        if (!waitUntilSettled("the program to wait for a key", [] { return true; })) {
            std::cout << "error the program ended before the keys " << bytes.size() << " bytes\n";
            return;
        }
        const size_t end = partEnd(bytes, start, PartBytes);
        const int64_t readBefore = ioCounter("rchar");
        writeToProgram(bytes.substr(start, end - start));
        const auto readAll = [&] {
            const int64_t readNow = ioCounter("rchar");
            return readBefore < 0 || readNow < 0 || readNow >= readBefore + static_cast<int64_t>(end - start);
        };
        waitUntilSettled("the program to read the keys and wait again", readAll);
        start = end;
    }
}

// The emulator sends the markers only while the program has the mode on,
// so the program must be waiting by then.
void pasteText(const std::string& text) {
    if (!waitUntilSettled("the program to wait for a key", [] { return true; })) {
        std::cout << "error the program ended before the paste " << text.size() << " bytes\n";
        return;
    }
    std::string bytes = answers;
    answers.clear();
    vterm_keyboard_start_paste(terminal);
    bytes += answers + text;
    answers.clear();
    vterm_keyboard_end_paste(terminal);
    bytes += answers;
    answers.clear();
    typeKeys(bytes);
}

void show(const std::string& label) {
    if (!waitUntilSettled("the program to wait for a key", [] { return true; })) {
        drainAfterEnd();
    }
    printScreen(label);
}

void printEnd() {
    if (WIFSIGNALED(endStatus)) {
        std::cout << "signal " << WTERMSIG(endStatus) << "\n";
    } else {
        std::cout << "exit " << WEXITSTATUS(endStatus) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::cerr << "usage: vterm_run COLUMNS ROWS SCRIPT -- PROGRAM [ARGUMENT...]\n";
        return UsageError;
    }
    columns = std::atoi(argv[1]);
    rows = std::atoi(argv[2]);
    if (columns < 1 || rows < 1) {
        std::cerr << "bad terminal size\n";
        return UsageError;
    }
    const std::vector<Step> steps = readScript(argv[3]);
    if (const char* log = std::getenv("VTERM_RUN_LOG")) {
        outputLog.open(log, std::ios::binary);
    }
    signal(SIGPIPE, SIG_IGN);
    openTerminal();
    bool started = false;
    for (const Step& step : steps) {
        if (step.command == "feed") {
            if (started) {
                std::cerr << "feed after the program started\n";
                stopProgram();
                return UsageError;
            }
            const std::string bytes = fromHex(step.argument);
            feedTerminal(bytes.data(), bytes.size());
            answers.clear();  // nobody listens yet
            continue;
        }
        if (!started) {
            startProgram(argv + 5);
            started = true;
        }
        if (step.command == "keys") {
            typeKeys(fromHex(step.argument));
        } else if (step.command == "paste") {
            pasteText(fromHex(step.argument));
        } else {
            show(step.argument);
        }
    }
    if (!started) {
        startProgram(argv + 5);
    }
    waitForEnd();
    printScreen("end");
    printEnd();
    vterm_free(terminal);
    return 0;
}
