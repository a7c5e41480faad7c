#pragma once

#include <string>

// Seconds of several runs of one reader: the median and the spread.
struct RunTimes {
    // The first run, in memory the process has not used before; later runs
    // may get pages that the runs before them freed, already mapped.
    double first = 0.0;
    double median = 0.0;
    double fastest = 0.0;
    double slowest = 0.0;
    int runs = 0;
};

// Loading figures for one synthetic level.
struct LoadFigures {
    long triangles = 0;
    double megabytes = 0.0;     // size of the text file, 10^6 bytes
    RunTimes ours;              // the program's level reader
    RunTimes baseline;          // a plain std::ifstream token reader
    RunTimes floor;             // reading the bytes and nothing else
    long cornersRead = 0;       // three per triangle
    long cornersMade = 0;       // the others are shared
    double buildSeconds = 0.0;  // building the octree over the triangles
    double levelBytesPerTriangle =
        0.0;                            // memory held by the reader's triangles and surfaces, heap and mapped
    double treeBytesPerTriangle = 0.0;  // heap held by the octree
    bool sameTriangleCount = false;     // our reader and the baseline agree
};

// Writes a level of about triangleCount triangles (a rolling height field cut
// into surfaces) to a new temporary file, times the three readers and the
// tree build on it and removes the file. Each reader runs several times on
// the warm file, ours each time into a fresh reader and fresh lists; the last
// of ours is kept for the tree and the memory figures. False with a message in error when
// the file cannot be written or read.
bool runLoadBenchmark(long triangleCount, LoadFigures& figures, std::string& error);
