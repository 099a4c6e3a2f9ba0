#pragma once
// Program files: several shader programs in one text file, each becoming one archive entry.
//
// One statement a line, '#' starts a comment:
//   shader <label>            begins a stage: shader-manifest statements up to "end"
//   end
//   program <name> <id>       a graphics program: a base shader-set image with that id,
//   vertex <label>            its vertex stage (several programs may share one)
//   pixel <label>             and its pixel stage
//   end
//   compute <name> <label>    a compute program; its stage's id is the program's id
//
// A graphics program becomes "<name>.hset". The compute archive keys its shaders by the
// name hash of the entry name without extension, so a compute entry is named
// "<name>_<suffix>.hshb" with a printable suffix solved to make that hash equal its id.
// Ids used twice (among graphics or among compute programs) and labels defined twice are
// refused.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/shader_container_writer.h"

namespace formats {

struct ProgramFileEntry {
  std::string name;  // archive entry name, with extension
  std::vector<uint8_t> bytes;
};

// True when the text is a program file (its first statement is "shader", "program" or
// "compute") rather than a single shader manifest.
bool IsProgramFile(std::string_view text);

// Builds every program's entry in file order; false with "line N: reason" in `error`.
bool CompileProgramFile(std::string_view text, std::vector<ProgramFileEntry>* out, std::string* error);

// A printable suffix s (letters and '@') such that NameHash(prefix + s) == id.
std::string SolveNameSuffix(const std::string& prefix, uint32_t id);

}  // namespace formats
