#pragma once
// State-machine manifest text (".estmdef") to an ".estm" image. Statements, one a line:
//   argument <name>                                  the next argument table entry
//   state <id> [initial]                             ids ascend; the first is initial unless one says so
//   enter <id> <argument> <action> [f32 <value>]     an enter action of the state
//   next <from> <to> <argument> <condition> [f32 <value>]  a transition on one condition
// Names are taken by their NameHash; an optional f32 is the action's or condition's data.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

// False with "line N: reason" in `error` on a bad statement.
bool CompileEstmManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
