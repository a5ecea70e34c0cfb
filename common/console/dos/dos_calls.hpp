// Software interrupts and far memory for real-mode programs built with
// g++ -m16: one 64 KiB segment in which CS = DS = ES = SS, and 32-bit
// registers whose upper halves stay zero. Other segments (the BIOS data area,
// the environment, video memory) are reached through FS alone, so the
// compiler's own segment registers never change.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// Registers in and out of a software interrupt, with the flags the services
// report through.
struct Registers {
    uint32_t ax;
    uint32_t bx;
    uint32_t cx;
    uint32_t dx;
    uint32_t si;
    uint32_t di;
    bool carry;
    bool zero;
};

// Runs `int Vector`. BP is saved around the call because some BIOSes lose it.
// The registers are loaded from and stored back to the structure inside the
// assembly, through EBX, which is pushed meanwhile: with all six registers as
// operands the compiler would have to spill every one of them.
template <uint8_t Vector>
inline void interrupt(Registers& registers) {
    __asm__ volatile(
        "pushl %%ebp\n\t"
        "pushl %%ebx\n\t"
        "movl %c[ax](%%ebx), %%eax\n\t"
        "movl %c[cx](%%ebx), %%ecx\n\t"
        "movl %c[dx](%%ebx), %%edx\n\t"
        "movl %c[si](%%ebx), %%esi\n\t"
        "movl %c[di](%%ebx), %%edi\n\t"
        "movl %c[bx](%%ebx), %%ebx\n\t"
        "int %[vector]\n\t"
        "xchgl %%ebx, (%%esp)\n\t"  // neither this nor the moves change the flags
        "movl %%eax, %c[ax](%%ebx)\n\t"
        "movl %%ecx, %c[cx](%%ebx)\n\t"
        "movl %%edx, %c[dx](%%ebx)\n\t"
        "movl %%esi, %c[si](%%ebx)\n\t"
        "movl %%edi, %c[di](%%ebx)\n\t"
        "setc %c[carry](%%ebx)\n\t"
        "setz %c[zero](%%ebx)\n\t"
        "popl %c[bx](%%ebx)\n\t"
        "popl %%ebp"
        :
        : "b"(&registers), [vector] "i"(Vector), [ax] "i"(offsetof(Registers, ax)),
          [bx] "i"(offsetof(Registers, bx)), [cx] "i"(offsetof(Registers, cx)), [dx] "i"(offsetof(Registers, dx)),
          [si] "i"(offsetof(Registers, si)), [di] "i"(offsetof(Registers, di)),
          [carry] "i"(offsetof(Registers, carry)), [zero] "i"(offsetof(Registers, zero))
        : "eax", "ecx", "edx", "esi", "edi", "cc", "memory");
}

constexpr uint8_t DosVector = 0x21;
constexpr uint8_t VideoVector = 0x10;
constexpr uint8_t KeyboardVector = 0x16;

// DOS services (AH of int 21h).
constexpr uint8_t SetVector = 0x25;
constexpr uint8_t TimeOfDay = 0x2C;
constexpr uint8_t BreakState = 0x33;  // AL 0 reads, AL 1 sets from DL
constexpr uint8_t InDosFlag = 0x34;
constexpr uint8_t GetVector = 0x35;
constexpr uint8_t CreateFile = 0x3C;
constexpr uint8_t OpenFile = 0x3D;
constexpr uint8_t CloseFile = 0x3E;
constexpr uint8_t ReadFile = 0x3F;
constexpr uint8_t WriteFile = 0x40;
constexpr uint8_t DeleteFile = 0x41;
constexpr uint8_t DeviceControl = 0x44;  // AL 0: device information
constexpr uint8_t ResizeMemory = 0x4A;
constexpr uint8_t Execute = 0x4B;
constexpr uint8_t Terminate = 0x4C;
constexpr uint8_t ChildExitCode = 0x4D;

// The standard handles every process starts with.
constexpr uint32_t StandardOutput = 1;
constexpr uint32_t StandardError = 2;

// The program segment prefix: where the word with the environment's segment
// and the command tail lie.
constexpr uint32_t PspMemoryTop = 0x02;
constexpr uint32_t PspEnvironment = 0x2C;
constexpr uint32_t PspCommandTail = 0x80;

// The BIOS data area.
constexpr uint16_t BiosDataSegment = 0x40;
constexpr uint32_t BiosVideoMode = 0x49;
constexpr uint32_t BiosScreenColumns = 0x4A;
constexpr uint32_t BiosPageStart = 0x4E;
constexpr uint32_t BiosCursorPositions = 0x50;  // a column and a row byte for each page
constexpr uint32_t BiosActivePage = 0x62;
constexpr uint32_t BiosTimerTicks = 0x6C;
constexpr uint32_t BiosLastScreenRow = 0x84;    // rows - 1; 0 on BIOSes that do not keep it
constexpr uint32_t BiosKeyboardFlags = 0x96;
constexpr uint8_t EnhancedKeyboardPresent = 0x10;

inline void callDos(Registers& registers) { interrupt<DosVector>(registers); }
inline void callVideo(Registers& registers) { interrupt<VideoVector>(registers); }
inline void callKeyboard(Registers& registers) { interrupt<KeyboardVector>(registers); }

// AH and AL packed into AX.
constexpr uint32_t function(uint8_t high, uint8_t low = 0) {
    return static_cast<uint32_t>(high) << 8 | low;
}
constexpr uint8_t highByte(uint32_t word) { return static_cast<uint8_t>(word >> 8); }
constexpr uint8_t lowByte(uint32_t word) { return static_cast<uint8_t>(word); }
constexpr uint16_t word(uint32_t value) { return static_cast<uint16_t>(value); }

// The offset of an object in our own segment, as DOS and the BIOS take it.
inline uint32_t offsetOf(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

inline uint16_t ownSegment() {
    uint16_t segment;
    __asm__("movw %%ds, %0" : "=r"(segment));
    return segment;
}

inline uint8_t farByte(uint16_t segment, uint32_t offset) {
    uint8_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(offset) : "memory");
    return value;
}

inline uint16_t farWord(uint16_t segment, uint32_t offset) {
    uint16_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(offset) : "memory");
    return value;
}

inline uint32_t farDword(uint16_t segment, uint32_t offset) {
    uint32_t value;
    __asm__ volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(offset) : "memory");
    return value;
}

// Sets an interrupt vector to a handler in our own segment and returns the
// old one as segment:offset packed into 32 bits.
// ES is saved around the call that returns the old vector in ES:BX.
inline uint32_t hookVector(uint8_t vector, void (*handler)()) {
    uint32_t request = function(GetVector, vector);
    uint32_t oldOffset;
    uint16_t oldSegment;
    __asm__ volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                     : "=b"(oldOffset), "=r"(oldSegment), "+a"(request)
                     :
                     : "memory");
    Registers set{function(SetVector, vector), 0, 0, offsetOf(reinterpret_cast<const void*>(handler)), 0, 0, false,
                  false};
    callDos(set);
    return static_cast<uint32_t>(oldSegment) << 16 | word(oldOffset);
}

// Puts back a vector saved by hookVector.
inline void restoreVector(uint8_t vector, uint32_t saved) {
    const auto segment = static_cast<uint16_t>(saved >> 16);
    const uint32_t offset = word(saved);
    __asm__ volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
                     :
                     : "a"(function(SetVector, vector)), "r"(segment), "d"(offset)
                     : "memory");
}

}  // namespace dos
