#include "formats/estm_manifest.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "formats/estm_writer.h"
#include "formats/manifest_text.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {
// "f32 <value>" at w[at], w[at + 1], or nothing there.
bool FloatData(const std::vector<std::string>& w, size_t at, std::vector<uint8_t>* data) {
  if (w.size() == at) return true;
  if (w.size() != at + 2 || w[at] != "f32") return false;
  char* end = nullptr;
  const float f = std::strtof(w[at + 1].c_str(), &end);
  if (end == w[at + 1].c_str() || *end != '\0') return false;
  uint8_t bytes[4];
  std::memcpy(bytes, &f, 4);
  data->assign(bytes, bytes + 4);
  return true;
}
}  // namespace

bool CompileEstmManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  EstmMachine machine;
  std::map<uint32_t, uint16_t> index_of;  // state id -> index
  std::string_view rest(text);
  std::string_view line;
  uint32_t number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  auto argument_index = [&](const std::string& name) -> int {
    const uint32_t hash = qor::util::NameHash(name);
    for (size_t i = 0; i < machine.arguments.size(); ++i)
      if (machine.arguments[i] == hash) return static_cast<int>(i);
    return -1;
  };
  while (NextManifestLine(rest, &line)) {
    ++number;
    const std::vector<std::string> w = ManifestTokens(line);
    if (w.empty()) continue;
    if (w[0] == "argument" && w.size() == 2) {
      if (machine.arguments.size() >= 127) return fail("too many arguments");
      machine.arguments.push_back(qor::util::NameHash(w[1]));
    } else if (w[0] == "state" && (w.size() == 2 || (w.size() == 3 && w[2] == "initial"))) {
      uint32_t id = 0;
      if (!ManifestNumber(w[1], &id) || id == 0) return fail("bad state id");
      if (!machine.states.empty() && machine.states.back().id >= id) return fail("state ids must ascend");
      if (machine.states.size() >= 0xFFFF) return fail("too many states");
      index_of[id] = static_cast<uint16_t>(machine.states.size());
      EstmState s;
      s.id = id;
      machine.states.push_back(s);
      if (w.size() == 3) machine.initial = id;
    } else if (w[0] == "enter" && w.size() >= 4) {
      uint32_t id = 0;
      if (!ManifestNumber(w[1], &id) || !index_of.count(id)) return fail("unknown state");
      const int argument = argument_index(w[2]);
      if (argument < 0) return fail("unknown argument " + w[2]);
      EstmAction action{qor::util::NameHash(w[3]), static_cast<int8_t>(argument), {}};
      if (!FloatData(w, 4, &action.data)) return fail("bad data");
      machine.states[index_of[id]].enter.push_back(std::move(action));
    } else if (w[0] == "next" && w.size() >= 5) {
      uint32_t from = 0, to = 0;
      if (!ManifestNumber(w[1], &from) || !ManifestNumber(w[2], &to) || !index_of.count(from) || !index_of.count(to))
        return fail("unknown state");
      const int argument = argument_index(w[3]);
      if (argument < 0) return fail("unknown argument " + w[3]);
      EstmCondition condition{qor::util::NameHash(w[4]), 0, static_cast<int8_t>(argument), {}, {}};
      if (!FloatData(w, 5, &condition.data)) return fail("bad data");
      machine.states[index_of[from]].transitions.push_back(EstmTransition{index_of[to], 1, 0, {condition}});
    } else {
      return fail("unknown statement \"" + w[0] + "\"");
    }
  }
  if (machine.states.empty()) return fail("no state");
  if (machine.initial == 0) machine.initial = machine.states.front().id;
  *out = BuildEstm(machine);
  return true;
}

}  // namespace formats
