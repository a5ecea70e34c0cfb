// The few library functions that g++ emits calls to even in freestanding
// code: block copies and compares for structure copies, and the 64-bit
// divisions that a 32-bit machine does not have.
#include <cstddef>
#include <cstdint>

extern "C" {

// The string instructions take 32-bit addresses, as the rest of the code does.
void* memcpy(void* target, const void* source, size_t count) {
    void* out = target;
    __asm__ volatile("addr32 rep movsb" : "+D"(target), "+S"(source), "+c"(count) : : "memory");
    return out;
}

void* memmove(void* target, const void* source, size_t count) {
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + count) {
        return memcpy(target, source, count);
    }
    // Overlapping with the target behind the source: copy from the end.
    to += count - 1;
    from += count - 1;
    __asm__ volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return target;
}

void* memset(void* target, int value, size_t count) {
    void* out = target;
    __asm__ volatile("addr32 rep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
    return out;
}

int memcmp(const void* first, const void* second, size_t count) {
    const auto* left = static_cast<const unsigned char*>(first);
    const auto* right = static_cast<const unsigned char*>(second);
    for (size_t index = 0; index < count; ++index) {
        if (left[index] != right[index]) {
            return left[index] < right[index] ? -1 : 1;
        }
    }
    return 0;
}

// Unsigned 64-bit division by shifting and subtracting, one bit at a time.
static uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | ((dividend >> bit) & 1U);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= uint64_t{1} << bit;
        }
    }
    if (remainder != nullptr) {
        *remainder = rest;
    }
    return quotient;
}

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) { return divideUnsigned(dividend, divisor, nullptr); }

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
    uint64_t rest = 0;
    (void)divideUnsigned(dividend, divisor, &rest);
    return rest;
}

static uint64_t magnitude(int64_t value) {
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
    const uint64_t quotient = divideUnsigned(magnitude(dividend), magnitude(divisor), nullptr);
    return (dividend < 0) != (divisor < 0) ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
    uint64_t rest = 0;
    (void)divideUnsigned(magnitude(dividend), magnitude(divisor), &rest);
    return dividend < 0 ? -static_cast<int64_t>(rest) : static_cast<int64_t>(rest);
}

}  // extern "C"
