// brinehollow-shipgen: writes the shipped level, the deck of a pirate ship
// laid out as a miniature-golf course. The output is the same on every run.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "mesh.h"
#include "ship.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes the shipped level (the deck of a pirate ship) as a level file."};
    std::string output = "ship.txt";
    app.add_option("-o,--output", output, "level file to write")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    Mesh mesh;
    try {
        buildShip(mesh);
    } catch (const std::exception& e) {
        std::cerr << "brinehollow-shipgen: " << e.what() << '\n';
        return 1;
    }

    // Written next to the target first, so a failed write never leaves half a level.
    const std::string partial = output + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "brinehollow-shipgen: cannot write " << partial << '\n';
            return 1;
        }
        mesh.write(out);
        out.close();
        if (!out) {
            std::cerr << "brinehollow-shipgen: writing " << partial << " failed\n";
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::cerr << "brinehollow-shipgen: cannot replace " << output << '\n';
        std::remove(partial.c_str());
        return 1;
    }
    std::cout << "wrote " << mesh.triangleCount() << " triangles in " << mesh.shellCount()
              << " closed shells to " << output << '\n';
    return 0;
}
