#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Heap memory about to be written front to back in one go: with huge pages
// the kernel maps it in a few faults instead of one per 4 KiB page. Only the
// whole huge pages inside the block are advised; where huge pages cannot be
// had, nothing changes.
inline void adviseHugePages(void* start, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)bytes;
#endif
}

// Raw storage for a chunk. Blocks of a huge page or more are mapped
// straight from the kernel, aligned to huge pages and advised to use them, so
// that they fault in one 2 MiB page at a time instead of 512 small ones (an
// unaligned block from the heap can only be advised inside its whole huge
// pages); the block is then rounded up to whole huge pages, and its owner may
// use all of it. Smaller blocks come from the heap.
class ChunkMemory {
public:
    ChunkMemory() = default;
    // May throw std::bad_alloc, and then holds nothing.
    explicit ChunkMemory(std::size_t bytes);
    ChunkMemory(ChunkMemory&& other) noexcept
        : start_(std::exchange(other.start_, nullptr)),
          bytes_(std::exchange(other.bytes_, 0)),
          mapped_(std::exchange(other.mapped_, false)) {}
    ChunkMemory& operator=(ChunkMemory&& other) noexcept {
        if (this != &other) {
            release();
            start_ = std::exchange(other.start_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
            mapped_ = std::exchange(other.mapped_, false);
        }
        return *this;
    }
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory() { release(); }

    void* data() const { return start_; }
    // At least the bytes asked for.
    std::size_t size() const { return bytes_; }
    // Whether the block was mapped rather than taken from the heap (so that
    // a count of heap bytes does not see it).
    bool mapped() const { return mapped_; }

    static constexpr std::size_t hugePage = std::size_t(2) << 20;

private:
    void release();

    void* start_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
};

inline ChunkMemory::ChunkMemory(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= hugePage) {
        const std::size_t rounded = (bytes + hugePage - 1) & ~(hugePage - 1);
        // Mapped with a huge page to spare, then trimmed to an aligned block.
        const std::size_t spare = rounded + hugePage;
        void* const mapping =
            mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(mapping);
        const std::uintptr_t aligned = (first + hugePage - 1) & ~std::uintptr_t(hugePage - 1);
        if (aligned > first) {
            munmap(mapping, aligned - first);
        }
        const std::size_t tail = first + spare - (aligned + rounded);
        if (tail > 0) {
            munmap(reinterpret_cast<void*>(aligned + rounded), tail);
        }
        start_ = reinterpret_cast<void*>(aligned);
        bytes_ = rounded;
        mapped_ = true;
        // Where huge pages cannot be had, the block simply stays in small pages.
        madvise(start_, bytes_, MADV_HUGEPAGE);
        return;
    }
#endif
    start_ = ::operator new(bytes);
    bytes_ = bytes;
}

inline void ChunkMemory::release() {
    if (start_ == nullptr) {
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (mapped_) {
        munmap(start_, bytes_);
        start_ = nullptr;
        return;
    }
#endif
    ::operator delete(start_);
    start_ = nullptr;
}

// Makes objects in chunks of raw storage, so that an object never moves and
// a million of them cost a few dozen allocations, not a million. The chunks
// start small, so that a small level costs little, and double up to a few
// megabytes. The objects live as long as the arena.
template <typename T>
class StableArena {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "chunks are aligned as operator new aligns");

public:
    explicit StableArena(std::size_t firstChunk = 256)
        : firstChunk_(std::max<std::size_t>(firstChunk, 1)), nextChunk_(firstChunk_) {}
    StableArena(const StableArena&) = delete;
    StableArena& operator=(const StableArena&) = delete;
    ~StableArena() {
        if (std::is_trivially_destructible<T>::value) {
            return;
        }
        for (Chunk& chunk : chunks_) {
            for (std::size_t i = 0; i < chunk.used; ++i) {
                chunk.at(i)->~T();
            }
        }
    }

    template <typename... Args>
    T* make(Args&&... args) {
        ensureRoom(1);
        Chunk& chunk = chunks_.back();
        T* object = ::new (static_cast<void*>(&chunk.storage()[chunk.used])) T(std::forward<Args>(args)...);
        ++chunk.used;
        return object;
    }

    // Room for the next count objects in one chunk, so that the count calls
    // of make() that follow find room without allocating. May throw, and then
    // takes nothing.
    void ensureRoom(std::size_t count) {
        if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < count) {
            addChunk(count);
        }
    }

    // About this many more objects are expected: a chunk made from now on
    // holds no more than that and a little over (but no fewer than the first
    // chunk did), so that the last chunk of a level is not mostly empty. A
    // short guess costs one more chunk; expect(unknown) lifts the bound.
    void expect(std::size_t more) {
        bound_ = more == unknown ? unknown : std::max(more + more / 16 + 16, firstChunk_);
    }
    static constexpr std::size_t unknown = ~std::size_t(0);

    // Objects the chunks have room for, made or not.
    std::size_t capacity() const {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) {
            total += chunk.capacity;
        }
        return total;
    }

    std::size_t size() const {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) {
            total += chunk.used;
        }
        return total;
    }

    // Bytes of the chunks that were mapped from the kernel rather than taken
    // from the heap, whole, used or not.
    std::size_t mappedBytes() const { return mappedBytes_; }

    // Past this, a chunk is not made larger; a level of a million objects of
    // a few hundred bytes then leaves at most a few bytes per object unused.
    static constexpr std::size_t largestChunkBytes = std::size_t(8) << 20;

private:
    struct alignas(T) Storage {
        unsigned char bytes[sizeof(T)];
    };
    struct Chunk {
        ChunkMemory memory;
        std::size_t used;
        std::size_t capacity;
        Storage* storage() const { return static_cast<Storage*>(memory.data()); }
        T* at(std::size_t i) { return std::launder(reinterpret_cast<T*>(&storage()[i])); }
    };

    void addChunk(std::size_t atLeast) {
        // The doubling goes on behind a bound, so that lifting it finds the
        // chunks as large as they would have grown.
        const std::size_t grown = std::max(nextChunk_, atLeast);
        const std::size_t capacity = std::max(std::min(nextChunk_, bound_), atLeast);
        chunks_.reserve(chunks_.size() + 1);  // so that the push below cannot throw and leak
        // Left uninitialised: every object is constructed in place. A block
        // rounded up to whole huge pages is used to its end.
        ChunkMemory memory(capacity * sizeof(Storage));
        const std::size_t room = memory.size() / sizeof(Storage);
        mappedBytes_ += memory.mapped() ? memory.size() : 0;
        chunks_.push_back(Chunk{std::move(memory), 0, room});
        const std::size_t largest = std::max<std::size_t>(largestChunkBytes / sizeof(Storage), 1);
        nextChunk_ = std::min(grown * 2, largest);
    }

    std::size_t firstChunk_;
    std::size_t nextChunk_;
    std::size_t mappedBytes_ = 0;
    std::size_t bound_ = unknown;
    std::vector<Chunk> chunks_;
};
