#pragma once
// Writers of the action game's per-chunk placement files read by the game world: event
// placements (".evlc") and move routes (".mrlc").
#include <cstdint>
#include <vector>

namespace formats {

struct EventSphereSpec {
  float x, y, z, radius;
};
struct EventBoxSpec {
  float x, y, z;
  float rotation[3];
  float half_extents[3];
};

struct EventRecordSpec {
  uint32_t id;                       // the nested entry's key
  uint32_t words[2] = {0, 0};        // not read by the event manager
  uint32_t required_flags[3] = {0, 0, 0};
  uint32_t forbidding_flags[3] = {0, 0, 0};
  uint32_t value = 0, second = 0, third = 0, fourth = 0;
  float first_vector[3] = {0, 0, 0};
  float second_vector[3] = {0, 0, 0};
  uint32_t kind = 0;
  std::vector<EventSphereSpec> spheres;
  std::vector<EventBoxSpec> boxes;
};

// One event record: 80 bytes, then the spheres and boxes.
std::vector<uint8_t> BuildEventRecord(const EventRecordSpec& record);
// A "qARC" image with the "evlc" header entry (its second word `header_word`) and the
// nested record archive. Records given as raw bytes go in unchanged (for damaged ones).
std::vector<uint8_t> BuildEvlc(const std::vector<EventRecordSpec>& records, uint32_t header_word = 0,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records = {});

struct MoveRoutePointSpec {
  float x, y, z, yaw;
};
struct MoveRouteSpec {
  uint32_t id;
  bool non_looping = false;
  std::vector<MoveRoutePointSpec> points;
};

std::vector<uint8_t> BuildMoveRouteRecord(const MoveRouteSpec& route);
// "mrlc", a word, then a "qARC" image whose entries are the routes keyed by id.
std::vector<uint8_t> BuildMrlc(const std::vector<MoveRouteSpec>& routes,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records = {});

}  // namespace formats
