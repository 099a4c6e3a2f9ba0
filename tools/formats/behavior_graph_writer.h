#pragma once
// Controller graph records of "character_controller": two header words, the 20-byte
// nodes, then each node's argument block and successor table in node order. Also the
// text of a "character_sense_param" record for the parameter table compiler.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct GraphNodeSpec {
  uint32_t kind = 0;  // 0 condition, 1 action, 2 flow
  uint32_t function = 0;
  std::vector<uint8_t> arguments;  // empty for an action: no block (offset 0)
  std::vector<uint32_t> successors;
};

// Little-endian argument words.
void AppendU32(std::vector<uint8_t>* out, uint32_t value);
void AppendF32(std::vector<uint8_t>* out, float value);
std::vector<uint8_t> Words(std::initializer_list<uint32_t> values);
std::vector<uint8_t> Floats(std::initializer_list<float> values);

std::vector<uint8_t> BuildBehaviorGraph(const std::vector<GraphNodeSpec>& nodes, uint32_t header0 = 0,
                                        uint32_t header1 = 0);

struct SenseParamSpec {
  float far_gain = 0.0f, near_gain = 0.0f, near_distance = 0.0f, sight_range = 0.0f;
  float cone_cosine = 0.0f, pitch = 0.0f, hearing_radius = 0.0f, proximity_radius = 0.0f;
  uint8_t enable[6] = {};  // sight, allies, noise, proximity, damage, group share
};
// "record <id>" and its values, in the text form CompileParamTable reads.
std::string SenseParamRecordText(uint32_t id, const SenseParamSpec& spec);

}  // namespace formats
