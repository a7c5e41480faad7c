#pragma once

// Allocations that fail on demand, for the tests of running out of memory.
// This header replaces the program's operator new and delete: include it in
// one source of a test program only.

#include <cstdlib>
#include <new>

// While armed (0 or more), the allocation after that many successful ones
// fails. With failJustOne, only that one fails and allocationsLeft goes back
// to -1, as when memory runs out for one large block (a reader may then still
// make the few bytes of its message); otherwise every later allocation fails
// too, until allocationsLeft is set again.
inline long allocationsLeft = -1;
inline bool failJustOne = false;

// Not inlined, so that the compiler does not pair malloc and free with the
// new and delete expressions of the callers.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocationsLeft == 0) {
        if (failJustOne) {
            allocationsLeft = -1;
        }
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
