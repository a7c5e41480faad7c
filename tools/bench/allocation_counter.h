#pragma once

#include <cstddef>

// Counts of the program's heap use through operator new and delete, which
// this benchmark replaces globally. Single-threaded, like the simulation.
struct AllocationCounts {
    std::size_t allocations = 0;
    std::size_t liveBytes = 0;
};

AllocationCounts allocationCounts();
