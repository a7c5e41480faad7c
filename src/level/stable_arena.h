#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Makes objects in chunks of raw storage, so that an object never moves and
// a million of them cost a few hundred allocations, not a million. The
// objects live as long as the arena.
template <typename T>
class StableArena {
public:
    explicit StableArena(std::size_t chunkSize = 4096) : chunkSize_(chunkSize) {}
    StableArena(const StableArena&) = delete;
    StableArena& operator=(const StableArena&) = delete;
    ~StableArena() {
        for (Chunk& chunk : chunks_) {
            for (std::size_t i = 0; i < chunk.used; ++i) {
                chunk.at(i)->~T();
            }
        }
    }

    template <typename... Args>
    T* make(Args&&... args) {
        if (chunks_.empty() || chunks_.back().used == chunkSize_) {
            // Left uninitialised: every object is constructed in place.
            chunks_.push_back(Chunk{std::unique_ptr<Storage[]>(new Storage[chunkSize_]), 0});
        }
        Chunk& chunk = chunks_.back();
        T* object = ::new (static_cast<void*>(&chunk.storage[chunk.used])) T(std::forward<Args>(args)...);
        ++chunk.used;
        return object;
    }

    std::size_t size() const {
        return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunkSize_ + chunks_.back().used;
    }

private:
    struct alignas(T) Storage {
        unsigned char bytes[sizeof(T)];
    };
    struct Chunk {
        std::unique_ptr<Storage[]> storage;
        std::size_t used;
        T* at(std::size_t i) { return std::launder(reinterpret_cast<T*>(&storage[i])); }
    };

    std::size_t chunkSize_;
    std::vector<Chunk> chunks_;
};
