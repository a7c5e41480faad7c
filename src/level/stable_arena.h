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

// Memory about to be written front to back in one go: with huge pages the
// kernel maps it in a few faults instead of one per 4 KiB page. Only the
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

// Makes objects in chunks of raw storage, so that an object never moves and
// a million of them cost a few dozen allocations, not a million. The chunks
// start small, so that a small level costs little, and double up to a few
// megabytes. The objects live as long as the arena.
template <typename T>
class StableArena {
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
        T* object = ::new (static_cast<void*>(&chunk.storage[chunk.used])) T(std::forward<Args>(args)...);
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

    // Past this, a chunk is not made larger; a level of a million objects of
    // a few hundred bytes then leaves at most a few bytes per object unused.
    static constexpr std::size_t largestChunkBytes = std::size_t(8) << 20;

private:
    struct alignas(T) Storage {
        unsigned char bytes[sizeof(T)];
    };
    struct Chunk {
        std::unique_ptr<Storage[]> storage;
        std::size_t used;
        std::size_t capacity;
        T* at(std::size_t i) { return std::launder(reinterpret_cast<T*>(&storage[i])); }
    };

    void addChunk(std::size_t atLeast) {
        // The doubling goes on behind a bound, so that lifting it finds the
        // chunks as large as they would have grown.
        const std::size_t grown = std::max(nextChunk_, atLeast);
        const std::size_t capacity = std::max(std::min(nextChunk_, bound_), atLeast);
        chunks_.reserve(chunks_.size() + 1);  // so that the push below cannot throw and leak
        // Left uninitialised: every object is constructed in place.
        Chunk chunk{std::unique_ptr<Storage[]>(new Storage[capacity]), 0, capacity};
        // A chunk is written once, front to back, right after it is made.
        adviseHugePages(chunk.storage.get(), capacity * sizeof(Storage));
        chunks_.push_back(std::move(chunk));
        const std::size_t largest = std::max<std::size_t>(largestChunkBytes / sizeof(Storage), 1);
        nextChunk_ = std::min(grown * 2, largest);
    }

    std::size_t firstChunk_;
    std::size_t nextChunk_;
    std::size_t bound_ = unknown;
    std::vector<Chunk> chunks_;
};
