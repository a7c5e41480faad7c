#include "sphere_mesh.h"

#include <cmath>

SphereMesh SphereMesh::quadric(float radius, int slices, int stacks) {
    const double pi = std::acos(-1.0);
    SphereMesh mesh;
    for (int ring = 0; ring <= stacks; ++ring) {
        // The poles are exact: at ring 0 and ring `stacks` every slice meets
        // at one point.
        const double rho = pi * ring / stacks;
        const double ringRadius = (ring == 0 || ring == stacks) ? 0.0 : std::sin(rho);
        const double z = ring == 0 ? 1.0 : ring == stacks ? -1.0 : std::cos(rho);
        for (int slice = 0; slice <= slices; ++slice) {
            // The last column closes the seam at the angle of the first.
            const double theta = slice == slices ? 0.0 : 2.0 * pi * slice / slices;
            const double unit[3] = {std::sin(theta) * ringRadius, std::cos(theta) * ringRadius, z};
            for (double component : unit) {
                mesh.normals.push_back(static_cast<float>(component));
                mesh.positions.push_back(static_cast<float>(component * radius));
            }
            mesh.texCoords.push_back(static_cast<float>(1.0 - static_cast<double>(slice) / slices));
            mesh.texCoords.push_back(static_cast<float>(1.0 - static_cast<double>(ring) / stacks));
        }
    }
    const auto at = [slices](int ring, int slice) {
        return static_cast<std::uint16_t>(ring * (slices + 1) + slice);
    };
    for (int ring = 0; ring < stacks; ++ring) {
        // The strip goes lower ring, upper ring, slice after slice, so each
        // quad is lower i, upper i, upper i + 1, lower i + 1.
        for (int slice = 0; slice < slices; ++slice) {
            const std::uint16_t lower = at(ring + 1, slice);
            const std::uint16_t upper = at(ring, slice);
            const std::uint16_t nextUpper = at(ring, slice + 1);
            const std::uint16_t nextLower = at(ring + 1, slice + 1);
            if (ring > 0) {
                mesh.indices.insert(mesh.indices.end(), {lower, upper, nextUpper});
            }
            if (ring + 1 < stacks) {
                mesh.indices.insert(mesh.indices.end(), {lower, nextUpper, nextLower});
            }
        }
    }
    return mesh;
}
