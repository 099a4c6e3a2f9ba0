#include "formats/gimmick_set_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "formats/estm_writer.h"
#include "formats/param_set_writer.h"
#include "formats/qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof(b), "%08x", v);
  return b;
}

bool ParseU32(const std::string& t, uint32_t* v) {
  size_t used = 0;
  *v = static_cast<uint32_t>(std::stoul(t, &used, 0));
  return used == t.size();
}

// A word: "f:<value>" is a float, anything else an unsigned integer.
bool ParseWord(const std::string& t, std::vector<uint8_t>* out) {
  uint32_t v = 0;
  if (t.rfind("f:", 0) == 0) {
    size_t used = 0;
    const float f = std::stof(t.substr(2), &used);
    if (used != t.size() - 2) return false;
    std::memcpy(&v, &f, 4);
  } else if (!ParseU32(t, &v)) {
    return false;
  }
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
  return true;
}

}  // namespace

bool ParseGimmickSetManifest(std::string_view text, GimmickSetDesc* out, std::string* error) {
  GimmickSetDesc d;
  std::istringstream in{std::string(text)};
  std::string line;
  uint32_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream f(line);
    std::string word;
    if (!(f >> word)) continue;
    auto u32s = [&](uint32_t* v, int n) {
      for (int i = 0; i < n; ++i) {
        std::string t;
        if (!(f >> t) || !ParseU32(t, &v[i])) return false;
      }
      return true;
    };
    auto words = [&](std::vector<uint8_t>* payload) {
      std::string t;
      while (f >> t) {
        if (!ParseWord(t, payload)) return false;
      }
      return true;
    };
    bool ok = true;
    try {
      if (word == "stage") {
        ok = u32s(&d.stage_id, 1);
      } else if (word == "chunks") {
        ok = u32s(d.chunks, 3) && d.chunks[0] > 0 && d.chunks[1] > 0 && d.chunks[2] > 0;
      } else if (word == "chunk_size") {
        ok = static_cast<bool>(f >> d.chunk_size[0] >> d.chunk_size[1] >> d.chunk_size[2]);
      } else if (word == "origin") {
        ok = static_cast<bool>(f >> d.origin[0] >> d.origin[1] >> d.origin[2]);
      } else if (word == "mission") {
        ok = u32s(&d.mission, 1);
      } else if (word == "place") {
        GimmickSetDesc::Place p;
        uint32_t variant = 0;
        ok = u32s(p.chunk, 2) && u32s(&p.record.placement_id, 1) && u32s(&p.record.type_id, 1) &&
             static_cast<bool>(f >> p.record.position[0] >> p.record.position[1] >> p.record.position[2]) &&
             u32s(&variant, 1) && u32s(&p.record.reward_id, 1) && u32s(p.record.game_flag_ids, 3) &&
             p.chunk[0] < d.chunks[0] && p.chunk[1] < d.chunks[2] && variant < 256;
        p.record.variant = static_cast<uint8_t>(variant);
        p.record.mission_gimmick_id = p.record.placement_id;
        if (ok) d.places.push_back(p);
      } else if (word == "extra") {
        uint32_t id = 0;
        ok = u32s(&id, 1);
        GimmickSetDesc::Place* target = nullptr;
        for (GimmickSetDesc::Place& p : d.places) {
          if (p.record.placement_id == id) target = &p;
        }
        ok = ok && target != nullptr && words(&target->extra);
        if (ok) target->record.extra_data = 1;
      } else if (word == "action") {
        uint32_t id = 0;
        ok = u32s(&id, 1) && id != 0;
        if (ok) d.actions.push_back(id);
      } else if (word == "state") {
        GimmickSetDesc::MachineState st;
        ok = u32s(&st.action_id, 1) && u32s(&st.id, 1) && st.id != 0 &&
             std::find(d.actions.begin(), d.actions.end(), st.action_id) != d.actions.end();
        for (const GimmickSetDesc::MachineState& other : d.states)
          if (other.action_id == st.action_id && other.id >= st.id) ok = false;
        if (ok && f >> st.command) ok = words(&st.arguments);
        if (ok) d.states.push_back(std::move(st));
      } else if (word == "next") {
        GimmickSetDesc::MachineTransition t;
        ok = u32s(&t.action_id, 1) && u32s(&t.from, 1) && u32s(&t.to, 1) && static_cast<bool>(f >> t.condition);
        if (const size_t colon = t.condition.find(':'); ok && colon != std::string::npos) {
          t.category = t.condition.substr(0, colon);
          t.condition.erase(0, colon + 1);
          ok = !t.category.empty() && !t.condition.empty();
        }
        bool from = false, to = false;
        for (const GimmickSetDesc::MachineState& st : d.states) {
          if (st.action_id != t.action_id) continue;
          from = from || st.id == t.from;
          to = to || st.id == t.to;
        }
        ok = ok && from && to;
        if (ok) d.transitions.push_back(std::move(t));
      } else if (word == "setting") {
        GimmickSetDesc::Setting s;
        ok = u32s(&s.action_id, 1) && static_cast<bool>(f >> s.name) && words(&s.payload);
        if (ok) d.settings.push_back(std::move(s));
      } else if (word == "collision") {
        uint32_t id = 0;
        float size = 0;
        ok = u32s(&id, 1) && static_cast<bool>(f >> size) && size > 0;
        if (ok) d.collisions.push_back({id, size});
      } else {
        ok = false;
      }
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(number) + ": bad statement \"" + word + "\"";
      return false;
    }
  }
  *out = std::move(d);
  return true;
}

std::vector<StageFile> BuildGimmickSetFiles(const GimmickSetDesc& d) {
  std::vector<StageFile> files;
  // Placement files, one per chunk that has placements.
  std::map<std::pair<uint32_t, uint32_t>, GimmickPlacementFile> chunks;
  for (const GimmickSetDesc::Place& p : d.places) {
    GimmickPlacementFile& file = chunks[{p.chunk[0], p.chunk[1]}];
    GimmickPlacementDesc r = p.record;
    for (int a = 0; a < 3; ++a) {
      r.position[a] -= d.origin[a];
      r.bounds_min[a] = r.position[a] - 1.0f;
      r.bounds_max[a] = r.position[a] + 1.0f;
    }
    file.records.push_back(r);
    if (!p.extra.empty()) file.extra_blocks.push_back({r.placement_id, p.extra});
  }
  for (const auto& [cell_xz, file] : chunks) {
    const uint32_t cell[3] = {cell_xz.first, 0, cell_xz.second};
    files.push_back({"stage/locate_gimmick/" + ChunkDirectoryName(d.stage_id, cell, d.chunks) + "/" + Hex8(d.mission) +
                         "_gimmick.qarc",
                     BuildGimmickPlacementArchive(file)});
  }
  // Action archives: key 3 the machine, key 4 the settings.
  for (uint32_t id : d.actions) {
    EstmMachine machine;
    machine.initial = 1;
    for (const GimmickSetDesc::MachineState& st : d.states) {
      if (st.action_id != id) continue;
      if (machine.states.empty()) machine.initial = st.id;
      EstmState state{st.id};
      if (!st.command.empty()) state.enter.push_back({qor::util::NameHash(st.command.c_str()), 0, st.arguments});
      machine.states.push_back(std::move(state));
    }
    if (machine.states.empty()) {
      machine.states = {EstmState{1}};
    } else {
      // Commands are the gimmick's own: argument 0 names its category. A condition's
      // category ("gimmick" unless it names one) is an argument of its own, added once.
      machine.arguments = {qor::util::NameHash("gimmick")};
      for (const GimmickSetDesc::MachineTransition& t : d.transitions) {
        if (t.action_id != id) continue;
        uint16_t from = 0, to = 0;
        for (size_t i = 0; i < machine.states.size(); ++i) {
          if (machine.states[i].id == t.from) from = static_cast<uint16_t>(i);
          if (machine.states[i].id == t.to) to = static_cast<uint16_t>(i);
        }
        const uint32_t category = qor::util::NameHash(t.category.c_str());
        auto at = std::find(machine.arguments.begin(), machine.arguments.end(), category);
        if (at == machine.arguments.end()) at = machine.arguments.insert(machine.arguments.end(), category);
        const auto argument = static_cast<int8_t>(at - machine.arguments.begin());
        const EstmCondition condition{qor::util::NameHash(t.condition.c_str()), 0, argument, {}, {}};
        machine.states[from].transitions.push_back(EstmTransition{to, 1, 0, {condition}});
      }
    }
    ParamSetBlock settings;
    for (const GimmickSetDesc::Setting& s : d.settings) {
      if (s.action_id == id) settings.entries.push_back({qor::util::NameHash(s.name.c_str()), s.payload, {}});
    }
    QarcWriter action;
    action.Add(3, 3, BuildEstm(machine), "state_machine");
    action.Add(4, 4, BuildParamSet(settings), "settings");
    files.push_back({"stage/gimmick_action/" + Hex8(id) + "/action.qarc", action.Build()});
  }
  for (const auto& [id, size] : d.collisions) {
    QarcWriter collision;
    collision.Add(0, 0, BuildCollisionSquare(-size * 0.5f, -size * 0.5f, size), "terrain");
    files.push_back({"stage/gimmick_figure/" + Hex8(id) + "/collision.qarc", collision.Build()});
  }
  return files;
}

}  // namespace formats
