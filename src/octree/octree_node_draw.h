#pragma once

#include "octree/octree_node.h"

// The OpenGL painter of the boxes (render library): the edges of every
// leaf's box, children before their parent, a node that two equal octants
// share once.
OctreeNode::Painter& glOctreePainter();
