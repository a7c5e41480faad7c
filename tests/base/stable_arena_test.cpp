#include "base/stable_arena.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    explicit Item(int v) : value(v) {}
    int value;
};

TEST(StableArena, ObjectsNeverMoveAcrossChunks) {
    StableArena<Item> arena(4);
    std::vector<Item*> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(arena.make(i));
    }
    EXPECT_EQ(arena.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(made[i]->value, i);
    }
}

TEST(StableArena, ExpectedCountFitsTheNextChunks) {
    StableArena<Item> arena(16);
    for (int i = 0; i < 100; ++i) {
        arena.make(i);
    }
    const std::size_t before = arena.capacity();
    // Doubling alone would make the next chunk as large as everything so far.
    arena.expect(20);
    for (int i = 0; i < 20; ++i) {
        arena.make(i);
    }
    EXPECT_LE(arena.capacity() - 100, 20 + 20 / 16 + 16u + (before - 100));
    // A short guess costs one more chunk, no failure.
    arena.expect(1);
    for (int i = 0; i < 200; ++i) {
        arena.make(i);
    }
    EXPECT_EQ(arena.size(), 320u);
    // Without a bound the chunks double again.
    arena.expect(StableArena<Item>::unknown);
    const std::size_t room = arena.capacity();
    while (arena.capacity() == room) {
        arena.make(0);
    }
    EXPECT_GE(arena.capacity() - room, 256u);
}

// A chunk of a huge page or more is mapped whole and used to its end: the
// objects fill it up to the last that fits, none straddles its end, and the
// bytes mapped are counted.
TEST(StableArena, LargeChunksAreMappedWholeAndUsedToTheirEnd) {
    struct Wide {
        explicit Wide(int v) : value(v) {}
        int value;
        char pad[196];
    };
    const std::size_t huge = ChunkMemory::hugePage;
    const std::size_t first = huge / sizeof(Wide) + 1;
    StableArena<Wide> arena(first);
    EXPECT_EQ(arena.mappedBytes(), 0u);
    std::vector<Wide*> made;
    made.push_back(arena.make(0));
    // One chunk, two huge pages, as many objects as fit in them.
    EXPECT_EQ(arena.mappedBytes(), 2 * huge);
    EXPECT_EQ(arena.capacity(), 2 * huge / sizeof(Wide));
    for (int i = 1; i < 30000; ++i) {
        made.push_back(arena.make(i));
    }
    EXPECT_EQ(arena.mappedBytes() % huge, 0u);
    for (int i = 0; i < 30000; ++i) {
        ASSERT_EQ(made[i]->value, i);
    }
}

}  // namespace
