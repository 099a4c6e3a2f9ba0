#include "formats/estm_writer.h"

#include "formats/qarc_writer.h"

namespace formats {

namespace {
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Actions(const std::vector<EstmAction>& actions) {
  std::vector<uint8_t> out;
  for (const EstmAction& a : actions) {
    PutU32(out, a.hash);
    PutU16(out, static_cast<uint16_t>(a.data.size()));
    out.push_back(static_cast<uint8_t>(a.argument));
    out.push_back(0);
    out.insert(out.end(), a.data.begin(), a.data.end());
  }
  return out;
}

std::vector<uint8_t> Conditions(const std::vector<EstmCondition>& conditions) {
  std::vector<uint8_t> out;
  for (const EstmCondition& c : conditions) {
    const std::vector<uint8_t> alternatives = Conditions(c.alternatives);
    PutU32(out, c.hash);
    PutU32(out, c.value);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(alternatives.size()));
    PutU32(out, static_cast<uint32_t>(c.alternatives.size()));
    PutU16(out, static_cast<uint16_t>(c.data.size()));
    out.push_back(static_cast<uint8_t>(c.argument));
    out.push_back(0);
    out.insert(out.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), alternatives.begin(), alternatives.end());
  }
  return out;
}
}  // namespace

std::vector<uint8_t> BuildEstmRecord(const EstmState& state, uint16_t index) {
  const std::vector<uint8_t> enter = Actions(state.enter);
  const std::vector<uint8_t> exit = Actions(state.exit);
  std::vector<uint8_t> out;
  PutU32(out, state.id);
  PutU32(out, state.parent_id);
  PutU16(out, index);
  PutU16(out, state.parent_index);
  PutU32(out, static_cast<uint32_t>(state.transitions.size()));
  PutU32(out, static_cast<uint32_t>(enter.size()));
  PutU32(out, static_cast<uint32_t>(exit.size()));
  out.insert(out.end(), enter.begin(), enter.end());
  out.insert(out.end(), exit.begin(), exit.end());
  for (const EstmTransition& t : state.transitions) {
    const std::vector<uint8_t> block = Conditions(t.conditions);
    PutU16(out, t.target);
    out.push_back(t.flags);
    out.push_back(t.mode);
    PutU16(out, static_cast<uint16_t>(t.conditions.size()));
    PutU16(out, static_cast<uint16_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<uint8_t> BuildEstmHeader(const EstmMachine& machine) {
  std::vector<uint8_t> out;
  PutU32(out, 0x4D545365u);
  PutU32(out, 2);
  PutU32(out, machine.initial);
  PutU32(out, static_cast<uint32_t>(machine.states.size()));
  out.push_back(static_cast<uint8_t>(machine.overrides.size()));
  out.push_back(static_cast<uint8_t>(machine.arguments.size()));
  out.push_back(machine.depth);
  out.push_back(0);
  for (const EstmState& s : machine.states) PutU32(out, s.id);
  for (uint32_t a : machine.arguments) PutU32(out, a);
  for (const auto& o : machine.overrides) PutU32(out, o.first);
  for (const auto& o : machine.overrides) PutU16(out, o.second);
  return out;
}

std::vector<uint8_t> BuildEstm(const EstmMachine& machine) {
  QarcWriter states;
  for (size_t i = 0; i < machine.states.size(); ++i) {
    states.Add(static_cast<uint32_t>(i), 0, BuildEstmRecord(machine.states[i], static_cast<uint16_t>(i)));
  }
  QarcWriter outer;
  outer.Add(0, 0, BuildEstmHeader(machine));
  outer.AddArchive(1, 0, states, QarcOptions{.names = false});
  return outer.Build(QarcOptions{.names = false});
}

}  // namespace formats
