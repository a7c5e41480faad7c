#pragma once

#include <string>

// Loading figures for one synthetic level.
struct LoadFigures {
    long triangles = 0;
    double megabytes = 0.0;              // size of the text file, 10^6 bytes
    double ourSeconds = 0.0;             // the program's level reader
    double baselineSeconds = 0.0;        // a plain std::ifstream token reader
    double floorSeconds = 0.0;           // reading the bytes and nothing else
    double buildSeconds = 0.0;           // building the octree over the triangles
    double levelBytesPerTriangle = 0.0;  // heap held by the reader's triangles and surfaces
    double treeBytesPerTriangle = 0.0;   // heap held by the octree
    bool sameTriangleCount = false;      // our reader and the baseline agree
};

// Writes a level of about triangleCount triangles (a rolling height field cut
// into surfaces) to a new temporary file, times the three readers and the
// tree build on it and removes the file. False with a message in error when
// the file cannot be written or read.
bool runLoadBenchmark(long triangleCount, LoadFigures& figures, std::string& error);
