#include "formats/behavior_graph_writer.h"

#include <cstring>
#include <sstream>

namespace formats {

void AppendU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void AppendF32(std::vector<uint8_t>* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  AppendU32(out, bits);
}
std::vector<uint8_t> Words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) AppendU32(&out, v);
  return out;
}
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) AppendF32(&out, v);
  return out;
}

std::vector<uint8_t> BuildBehaviorGraph(const std::vector<GraphNodeSpec>& nodes, uint32_t header0, uint32_t header1) {
  std::vector<uint8_t> data;
  uint32_t at = 8 + 20 * static_cast<uint32_t>(nodes.size());
  std::vector<uint8_t> out;
  AppendU32(&out, header0);
  AppendU32(&out, header1);
  for (const GraphNodeSpec& n : nodes) {
    // An action node without arguments has no block (offset 0).
    const bool no_block = n.kind == 1 && n.arguments.empty();
    const uint32_t args = no_block ? 0u : at + static_cast<uint32_t>(data.size());
    data.insert(data.end(), n.arguments.begin(), n.arguments.end());
    const uint32_t successors = at + static_cast<uint32_t>(data.size());
    for (uint32_t s : n.successors) AppendU32(&data, s);
    AppendU32(&out, n.kind);
    AppendU32(&out, n.function);
    AppendU32(&out, args);
    AppendU32(&out, static_cast<uint32_t>(n.successors.size()));
    AppendU32(&out, successors);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::string SenseParamRecordText(uint32_t id, const SenseParamSpec& s) {
  std::ostringstream text;
  text.precision(9);
  text << "record " << id << "\n";
  text << "f32 " << s.far_gain << " " << s.near_gain << " " << s.near_distance << " " << s.sight_range << "\n";
  text << "f32 " << s.cone_cosine << " " << s.pitch << " " << s.hearing_radius << " " << s.proximity_radius << "\n";
  text << "u8";
  for (uint8_t e : s.enable) text << " " << static_cast<uint32_t>(e);
  text << "\n";
  return text.str();
}

}  // namespace formats
