// +---------------------------------------------------------------------+
// | Output queues on POSIX systems: bytes kept until their descriptor   |
// | takes them. Only code for POSIX systems lives here.                 |
// +---------------------------------------------------------------------+
//
// No write waits for its reader. The terminal is written through the
// console's own descriptor, an open file description of its own opened
// non-blocking, so a write takes what fits and says so. Standard output and
// standard error may share their description with the shell that started
// the program: their flags are never changed (a non-blocking flag left
// behind, or seen meanwhile, would break the shell's own writes). They are
// written only once poll says they have room, at most PIPE_BUF bytes at a
// time, which a pipe that polls writable takes whole.
//
// While a queue has no room the console waits in posixkeys::waitForOutput,
// which goes on reading keys, so that Ctrl+C can give the output up.
#include "output_queue.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "key_input.hpp"
#include "process.hpp"
#include "terminal_mode.hpp"

namespace posixoutput {
namespace {

constexpr size_t OutputCapacity = 32768;  // a whole output buffer queued while the last is still owed
constexpr size_t ErrorCapacity = 8192;    // the longest line for standard error: a path and a message
constexpr size_t GuardedWriteMost = PIPE_BUF;
constexpr int QueueCount = 3;

struct Pending {
    char* bytes;
    size_t capacity;
    size_t start;   // the first byte still owed
    size_t count;   // bytes owed from there
    int32_t failure;  // the run-time error number of a write that failed: nothing more is written
    bool failureTaken;
};

char outputBytes[OutputCapacity];
char terminalBytes[OutputCapacity];
char errorBytes[ErrorCapacity];

struct Queues {
    Pending pending[QueueCount] = {
        {outputBytes, sizeof outputBytes, 0, 0, 0, false},
        {terminalBytes, sizeof terminalBytes, 0, 0, 0, false},
        {errorBytes, sizeof errorBytes, 0, 0, 0, false},
    };
    bool givenUp;
    bool atOnce;  // the run ends at once: output that does not fit now is given up
    uint32_t giveUps;  // how often the output was given up: a report on standard error stops too
};

Queues queues;

Pending& pendingOf(Queue queue) { return queues.pending[static_cast<int>(queue)]; }

int descriptorOf(Queue queue) {
    switch (queue) {
        case Queue::StandardOutput: return STDOUT_FILENO;
        case Queue::Terminal: return posixterminal::descriptor();
        case Queue::StandardError: break;
    }
    return STDERR_FILENO;
}

// A queue that takes nothing more: standard error still takes the report of
// a failure that comes after the output was given up.
bool refuses(Queue queue) { return queues.givenUp && queue != Queue::StandardError; }

int32_t fail(Queue queue, int error) {
    Pending& pending = pendingOf(queue);
    pending.failure = posixprocess::runtimeErrorNumber(error);
    // A failure on standard error is never reported: there is nowhere left.
    pending.failureTaken = queue == Queue::StandardError;
    pending.start = 0;
    pending.count = 0;
    return pending.failure;
}

// Whether a descriptor shared with others has room now, as poll tells.
bool hasRoom(int descriptor) {
    pollfd room{descriptor, POLLOUT, 0};
    return poll(&room, 1, 0) > 0 && room.revents != 0;  // an error is found by the write
}

// Writes what the descriptor takes now, without waiting. Returns 0, or the
// run-time error number of a write that failed.
int32_t writeWhatFits(Queue queue) {
    Pending& pending = pendingOf(queue);
    const int descriptor = descriptorOf(queue);
    while (pending.count > 0) {
        size_t most = pending.count;
        if (queue != Queue::Terminal) {
            if (!hasRoom(descriptor)) {
                return 0;
            }
            most = most < GuardedWriteMost ? most : GuardedWriteMost;
        }
        const ssize_t written = write(descriptor, pending.bytes + pending.start, most);
        if (written > 0) {
            pending.start += static_cast<size_t>(written);
            pending.count -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return 0;  // no room after all (someone else wrote meanwhile), or a signal to look at
        }
        return fail(queue, written == 0 ? 0 : errno);
    }
    pending.start = 0;
    return 0;
}

// The failure to give back to a caller, who reports it; 0 when none.
int32_t failureFor(Queue queue) {
    Pending& pending = pendingOf(queue);
    pending.failureTaken = true;
    return pending.failure;
}

// Puts as much of the bytes as there is room for at the end of the queue;
// returns how many.
size_t append(Pending& pending, const char* bytes, size_t count) {
    if (pending.start > 0) {
        std::memmove(pending.bytes, pending.bytes + pending.start, pending.count);
        pending.start = 0;
    }
    const size_t room = pending.capacity - pending.count;
    const size_t part = count < room ? count : room;
    std::memcpy(pending.bytes + pending.count, bytes, part);
    pending.count += part;
    return part;
}

}  // namespace

int32_t send(Queue queue, const char* bytes, size_t count, bool* taken) {
    if (taken != nullptr) {
        *taken = false;
    }
    Pending& pending = pendingOf(queue);
    const uint32_t giveUpsBefore = queues.giveUps;
    while (pending.failure == 0 && !refuses(queue) && queues.giveUps == giveUpsBefore) {
        const size_t part = append(pending, bytes, count);
        bytes += part;
        count -= part;
        const int32_t error = writeWhatFits(queue);
        if (error != 0 || count == 0) {
            if (taken != nullptr) {
                *taken = error == 0;
            }
            return failureFor(queue);
        }
        if (queues.atOnce) {
            giveUp();
            break;
        }
        posixkeys::waitForOutput();
        if (const int32_t elsewhere = takeFailure(); elsewhere != 0) {
            return elsewhere;
        }
    }
    return failureFor(queue);
}

int32_t finish(Queue queue) {
    while (pendingOf(queue).count > 0) {
        if (queues.atOnce) {
            giveUp();
            break;
        }
        posixkeys::waitForOutput();
        if (const int32_t error = takeFailure(); error != 0) {
            return error;
        }
    }
    return failureFor(queue);
}

int32_t finishAll() {
    for (const Queue queue : {Queue::Terminal, Queue::StandardOutput, Queue::StandardError}) {
        if (const int32_t error = finish(queue); error != 0 && queue != Queue::StandardError) {
            return error;
        }
    }
    return 0;
}

int32_t writeWaiting(Queue queue, const char* bytes, size_t count) {
    const uint32_t giveUpsBefore = queues.giveUps;
    bool taken = false;
    int32_t error = send(queue, bytes, count, &taken);
    if (error == 0) {
        error = finish(queue);
    }
    if (error == 0 && (!taken || queues.giveUps != giveUpsBefore)) {
        return NotWritten;
    }
    return error;
}

bool owed() {
    for (const Pending& pending : queues.pending) {
        if (pending.count > 0) {
            return true;
        }
    }
    return false;
}

void giveUp() {
    for (Pending& pending : queues.pending) {
        pending.start = 0;
        pending.count = 0;
    }
    queues.givenUp = true;
    ++queues.giveUps;
}

bool givenUp() { return queues.givenUp; }

void endAtOnce() {
    queues.atOnce = true;
    if (owed()) {
        giveUp();
    }
}

int addWaits(pollfd* waits) {
    int count = 0;
    for (int index = 0; index < QueueCount; ++index) {
        const auto queue = static_cast<Queue>(index);
        if (queues.pending[index].count == 0) {
            continue;
        }
        const int descriptor = descriptorOf(queue);
        if (descriptor < 0) {
            (void)fail(queue, EBADF);  // the terminal was closed: no room will ever come
            continue;
        }
        waits[count++] = pollfd{descriptor, POLLOUT, 0};
    }
    return count;
}

void writeReady(const pollfd* waits, int count) {
    for (int entry = 0; entry < count; ++entry) {
        if (waits[entry].revents == 0) {
            continue;
        }
        for (int index = 0; index < QueueCount; ++index) {
            const auto queue = static_cast<Queue>(index);
            if (queues.pending[index].count > 0 && descriptorOf(queue) == waits[entry].fd) {
                (void)writeWhatFits(queue);  // a failure is kept for takeFailure
            }
        }
    }
}

int32_t takeFailure() {
    for (Pending& pending : queues.pending) {
        if (pending.failure != 0 && !pending.failureTaken) {
            pending.failureTaken = true;
            return pending.failure;
        }
    }
    return 0;
}

}  // namespace posixoutput
