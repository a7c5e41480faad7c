/*
 * Replaces the global operator new and delete so that heap use through them is counted. The new
 * forms go through allocate, which notes the size in front of the block, and the delete forms
 * through release, which reads it back; a block must therefore pass through both.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

// Every allocation carries a header with its size, so that live bytes can be
// kept without asking the C library. The header keeps the block aligned for
// any fundamental type.
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

AllocationCounts counts;

void* allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    // Only a successful request is counted. This total never goes down, while liveBytes follows
    // the caller's sizes without the header: 100 bytes add 100, though malloc is asked for 116
    // where kHeader is 16.
    ++counts.allocations;
    counts.liveBytes += size;
    return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    // Steps back to the address malloc returned, the only one free accepts.
    void* block = static_cast<char*>(pointer) - kHeader;
    counts.liveBytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* pointer = allocate(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

AllocationCounts allocationCounts() { return counts; }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
