// +---------------------------------------------------------------------+
// | Signal handling of the POSIX console: only POSIX code lives here.   |
// +---------------------------------------------------------------------+
#include "signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "process.hpp"

namespace posixsignals {
namespace {

// The classic signals whose default action ends the process; the real-time
// ones are added by range. SIGKILL cannot be caught; SIGPIPE is ignored.
constexpr int Ending[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

int wakePipe[2] = {-1, -1};
volatile sig_atomic_t ending;       // the first signal that ends the process
volatile sig_atomic_t interrupt;    // a SIGINT from outside
volatile sig_atomic_t stopAsked;    // SIGTSTP
volatile sig_atomic_t continuedNow; // SIGCONT
volatile sig_atomic_t resized;      // SIGWINCH

void wake() {
    const char byte = 0;
    const int saved = errno;
    (void)!write(wakePipe[1], &byte, 1);
    errno = saved;
}

bool isFault(int number) {
    return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL || number == SIGTRAP ||
           number == SIGSYS;
}

// A fault the process caused, or a signal it sent itself (abort): the flow
// that raised it cannot be relied on to come back to the key wait.
bool raisedByTheProcess(int number, const siginfo_t* info) {
    if (info == nullptr) {
        return false;
    }
    if (info->si_code > 0) {
        return isFault(number);  // SIGINT from the terminal driver is no fault
    }
    return info->si_pid == getpid();
}

void setAction(int number, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action{};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a signal must end a blocking wait
    sigaction(number, &action, nullptr);
}

void setDefault(int number) {
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

void onSignal(int number, siginfo_t* info, void*) {
    switch (number) {
        case SIGTSTP:
            stopAsked = 1;
            break;
        case SIGCONT:
            continuedNow = 1;
            break;
        case SIGWINCH:
            resized = 1;
            break;
        default:
            if (raisedByTheProcess(number, info)) {
                // Returning re-runs the fault, or abort raises again: with the
                // default action back, that ends the process by this signal.
                posixprocess::restoreAndRemove();
                setDefault(number);
                return;
            }
            if (number == SIGINT) {
                interrupt = 1;
            } else if (ending == 0) {
                ending = number;
            }
            break;
    }
    wake();
}

bool ignoredAtStart(int number) {
    struct sigaction current{};
    return sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void catchUnlessIgnored(int number) {
    if (!ignoredAtStart(number)) {
        setAction(number, onSignal);
    }
}

}  // namespace

void install() {
    if (pipe(wakePipe) == 0) {
        for (int end : wakePipe) {
            fcntl(end, F_SETFL, O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
    }
    signal(SIGPIPE, SIG_IGN);
    for (int number : Ending) {
        catchUnlessIgnored(number);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        catchUnlessIgnored(number);
    }
    catchUnlessIgnored(SIGTSTP);
    setAction(SIGCONT, onSignal);
    setAction(SIGWINCH, onSignal);
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWake() {
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

int endingSignal() { return ending; }
bool interrupted() { return interrupt != 0; }

bool takeStop() {
    const bool asked = stopAsked != 0;
    stopAsked = 0;
    return asked;
}

bool takeContinue() {
    const bool now = continuedNow != 0;
    continuedNow = 0;
    return now;
}

bool takeResize() {
    const bool now = resized != 0;
    resized = 0;
    return now;
}

void stopHere() {
    setDefault(SIGTSTP);
    raise(SIGTSTP);  // stops here until continued
    setAction(SIGTSTP, onSignal);
    continuedNow = 1;
}

void endBy(int number, int exitCode) {
    setDefault(number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(exitCode);
}

}  // namespace posixsignals
