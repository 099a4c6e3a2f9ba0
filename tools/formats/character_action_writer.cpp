#include "formats/character_action_writer.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "formats/estm_writer.h"
#include "formats/manifest_text.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"
#include "formats/param_set_writer.h"
#include "formats/qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {
bool Word(const std::string& s, uint32_t* out) {
  if (s.rfind("hash:", 0) == 0) {
    *out = qor::util::NameHash(s.substr(5));
    return true;
  }
  return ManifestNumber(s, out);
}

// One operand of a condition's argument block, appended little-endian: u8:, u16: or
// u32: with a number, f32: with a float, or hash:<text> (a u32).
bool AppendOperand(const std::string& s, std::vector<uint8_t>* block) {
  auto put = [&](uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) block->push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  uint32_t v = 0;
  if (s.rfind("hash:", 0) == 0) {
    put(qor::util::NameHash(s.substr(5)), 4);
    return true;
  }
  if (s.rfind("f32:", 0) == 0) {
    const std::string text = s.substr(4);
    char* end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0') return false;
    std::memcpy(&v, &f, 4);
    put(v, 4);
    return true;
  }
  const struct {
    const char* prefix;
    int bytes;
  } kinds[] = {{"u8:", 1}, {"u16:", 2}, {"u32:", 4}};
  for (const auto& k : kinds) {
    const size_t n = std::strlen(k.prefix);
    if (s.rfind(k.prefix, 0) != 0) continue;
    if (!ManifestNumber(s.substr(n), &v)) return false;
    if (k.bytes < 4 && v >= (1u << (8 * k.bytes))) return false;
    put(v, k.bytes);
    return true;
  }
  return false;
}
}  // namespace

bool CompileCharacterAction(const std::string& text, const CharacterActionLoader& load, std::vector<uint8_t>* out,
                            std::string* error) {
  ParamSetBlock params;
  EstmMachine machine;
  std::vector<uint32_t> argument_names;
  std::map<uint32_t, uint16_t> index_of;  // state id -> index
  std::vector<uint8_t> pack, motion;
  std::string_view rest(text);
  std::string_view line;
  uint32_t number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  auto argument_index = [&](uint32_t hash) -> int {
    for (size_t i = 0; i < argument_names.size(); ++i)
      if (argument_names[i] == hash) return static_cast<int>(i);
    return -1;
  };
  while (NextManifestLine(rest, &line)) {
    ++number;
    const std::vector<std::string> w = ManifestTokens(line);
    if (w.empty()) continue;
    if (w[0] == "param" && w.size() >= 4) {
      ParamSetEntry entry;
      entry.name_hash = qor::util::NameHash(w[1]);
      for (size_t i = 3; i < w.size(); ++i) {
        uint32_t v = 0;
        if (w[2] == "f32") {
          char* end = nullptr;
          const float f = std::strtof(w[i].c_str(), &end);
          if (end == w[i].c_str() || *end != '\0') return fail("bad float " + w[i]);
          std::memcpy(&v, &f, 4);
        } else if (w[2] != "u32" || !Word(w[i], &v)) {
          return fail("bad value " + w[i]);
        }
        for (int b = 0; b < 4; ++b) entry.payload.push_back(static_cast<uint8_t>(v >> (8 * b)));
      }
      params.entries.push_back(std::move(entry));
    } else if (w[0] == "argument" && w.size() == 2) {
      argument_names.push_back(qor::util::NameHash(w[1]));
    } else if (w[0] == "state" && (w.size() == 3 || (w.size() == 4 && w[3] == "initial"))) {
      uint32_t id = 0;
      const int behavior = argument_index(qor::util::NameHash("behavior"));
      if (!ManifestNumber(w[1], &id) || id == 0) return fail("bad state id");
      if (behavior < 0) return fail("no argument \"behavior\" before the states");
      if (!machine.states.empty() && machine.states.back().id >= id) return fail("state ids must ascend");
      EstmState s;
      s.id = id;
      s.enter = {{qor::util::NameHash(w[2]), static_cast<int8_t>(behavior), {}}};
      index_of[id] = static_cast<uint16_t>(machine.states.size());
      machine.states.push_back(s);
      if (w.size() == 4) machine.initial = id;
    } else if (w[0] == "next" && w.size() >= 5) {
      uint32_t from = 0, to = 0;
      if (!ManifestNumber(w[1], &from) || !ManifestNumber(w[2], &to) || !index_of.count(from) || !index_of.count(to))
        return fail("unknown state");
      const int argument = argument_index(qor::util::NameHash(w[3]));
      if (argument < 0) return fail("unknown argument " + w[3]);
      const bool later = w.back() == "later";
      EstmCondition condition{qor::util::NameHash(w[4]), 0, static_cast<int8_t>(argument), {}, {}};
      for (size_t i = 5; i < w.size() - (later ? 1 : 0); ++i) {
        if (!AppendOperand(w[i], &condition.data)) return fail("bad operand " + w[i]);
      }
      if (condition.data.size() > 0xFFFF) return fail("argument block too long");
      // The machine caches a condition's answer by its hash and value: conditions that
      // differ only in their block must differ in their value.
      if (!condition.data.empty()) {
        uint32_t key = 2166136261u;
        for (uint8_t b : condition.data) key = (key ^ b) * 16777619u;
        condition.value = key;
      }
      // "later": kind 3, never taken in the step its state was entered (kind 1 may chain on).
      const uint8_t kind = later ? 3 : 1;
      machine.states[index_of[from]].transitions.push_back(EstmTransition{index_of[to], kind, 0, {condition}});
    } else if (w[0] == "tag" && w.size() >= 3) {
      uint32_t id = 0;
      if (!ManifestNumber(w[1], &id) || !index_of.count(id)) return fail("unknown state");
      // The arguments "tag_add" and "tag_remove" join the table when first used.
      auto category = [&](const char* name) {
        const uint32_t hash = qor::util::NameHash(name);
        int index = argument_index(hash);
        if (index < 0) {
          argument_names.push_back(hash);
          index = static_cast<int>(argument_names.size()) - 1;
        }
        return static_cast<int8_t>(index);
      };
      const int8_t add = category("tag_add"), remove = category("tag_remove");
      EstmState& state = machine.states[index_of[id]];
      for (size_t i = 2; i < w.size(); ++i) {
        state.enter.push_back({qor::util::NameHash(w[i]), add, {}});
        state.exit.push_back({qor::util::NameHash(w[i]), remove, {}});
      }
    } else if ((w[0] == "enter" || w[0] == "exit") && w.size() >= 4) {
      uint32_t id = 0;
      if (!ManifestNumber(w[1], &id) || !index_of.count(id)) return fail("unknown state");
      const int argument = argument_index(qor::util::NameHash(w[2]));
      if (argument < 0) return fail("unknown argument " + w[2]);
      EstmAction action{qor::util::NameHash(w[3]), static_cast<int8_t>(argument), {}};
      for (size_t i = 4; i < w.size(); ++i) {
        if (!AppendOperand(w[i], &action.data)) return fail("bad operand " + w[i]);
      }
      if (action.data.size() > 0xFFFF) return fail("command block too long");
      EstmState& state = machine.states[index_of[id]];
      (w[0] == "enter" ? state.enter : state.exit).push_back(std::move(action));
    } else if ((w[0] == "motion_pack" || w[0] == "motion") && w.size() == 2) {
      std::string member;
      if (!load(w[1], &member)) return fail("cannot read " + w[1]);
      std::string member_error;
      if (w[0] == "motion_pack") {
        MotionPack p;
        if (!ParseMotionPackManifest(member, &p, &member_error)) return fail(w[1] + ": " + member_error);
        pack = WriteMotionPack(p);
      } else {
        std::vector<MotionClipDesc> clips;
        if (!ParseMotionManifest(member, &clips, &member_error)) return fail(w[1] + ": " + member_error);
        motion = WriteMotionImage(clips);
      }
    } else {
      return fail("unknown statement \"" + w[0] + "\"");
    }
  }
  QarcWriter archive;
  archive.Add("param", 0, BuildParamSet(params));
  if (!machine.states.empty()) {
    if (machine.initial == 0) machine.initial = machine.states.front().id;
    machine.arguments = argument_names;
    archive.Add("state_machine", 0, BuildEstm(machine));
  }
  if (!pack.empty()) archive.Add("motion_pack", 0, pack);
  if (!motion.empty()) archive.Add("motion", 0, motion);
  *out = archive.Build();
  return true;
}

}  // namespace formats
