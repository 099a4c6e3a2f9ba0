#pragma once
// Text sources of mesh and model images, one statement a line, '#' starts a comment.
//
// Mesh manifest:
//   flags <n>                                 image flags (default 0)
//   texture <r> <g> <b> <a>                   embeds a 4 x 4 single-colour RGBA texture
//                                             (0-255 each) and sets the embedded-textures
//                                             flag; embedded textures count from 0
//   material <id> <shader set id> [<pixel texture>...]
//                                             pixel textures at slots 0, 1, ... (at most
//                                             16), each sampled bilinear with wrapping:
//                                             embedded texture numbers when the mesh embeds
//                                             textures, else texture asset handles
//   geometry <vertex format>                  starts a geometry (positions at least)
//   vertex <x> <y> <z>                        of the current geometry; other streams zero,
//                                             colour white
//   triangle <a> <b> <c>                      16-bit indices of the current geometry
//   primitive <material> <geometry> <first index> <index count> [node]
//                                             its box is that of the vertices it indexes
//   nodebounds <node> <min x y z> <max x y z>
// The mesh box is the union of the primitive boxes.
//
// Model manifest (the mesh manifest named is read by the caller):
//   mesh <mesh manifest>
//   node <id> <parent or -1> <palette or -1> [<x> <y> <z>]   rest translation
//   pose <x> <y> <z>                          the last node's bind translation (its
//                                             position in its parent; 0 without one)
//   palette <bone node>...
//   drawn <count>                             nodes 0 .. count-1 own primitive blocks
//   bones <first bone node> <count>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mesh_writer.h"

namespace formats {

// False with "line N: reason" in `error` for a bad statement.
bool ParseMeshManifest(std::string_view text, MeshImageDesc* out, std::string* error);
// The skeleton and the mesh manifest's name.
bool ParseModelManifest(std::string_view text, SkeletonDesc* out, std::string* mesh_source, std::string* error);

}  // namespace formats
