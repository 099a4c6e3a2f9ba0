#include "formats/placement_writers.h"

#include <cstring>

#include "formats/qarc_writer.h"

namespace formats {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}

constexpr uint32_t kEvlcHeaderId = 0xA28CB8F4u;
constexpr uint32_t kEvlcRecordsId = 0x82D991F8u;

}  // namespace

std::vector<uint8_t> BuildEventRecord(const EventRecordSpec& r) {
  std::vector<uint8_t> out;
  Put32(out, r.words[0]);
  Put32(out, r.words[1]);
  for (uint32_t f : r.required_flags) Put32(out, f);
  for (uint32_t f : r.forbidding_flags) Put32(out, f);
  Put32(out, r.value);
  Put32(out, r.second);
  Put32(out, r.third);
  Put32(out, r.fourth);
  for (float v : r.first_vector) PutFloat(out, v);
  for (float v : r.second_vector) PutFloat(out, v);
  Put32(out, r.kind);
  Put16(out, static_cast<uint16_t>(r.spheres.size()));
  Put16(out, static_cast<uint16_t>(r.boxes.size()));
  for (const EventSphereSpec& s : r.spheres) {
    PutFloat(out, s.x), PutFloat(out, s.y), PutFloat(out, s.z), PutFloat(out, s.radius);
  }
  for (const EventBoxSpec& b : r.boxes) {
    PutFloat(out, b.x), PutFloat(out, b.y), PutFloat(out, b.z);
    for (float v : b.rotation) PutFloat(out, v);
    for (float v : b.half_extents) PutFloat(out, v);
  }
  return out;
}

std::vector<uint8_t> BuildEvlc(const std::vector<EventRecordSpec>& records, uint32_t header_word,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records) {
  QarcWriter nested;
  for (const EventRecordSpec& r : records) nested.Add(r.id, r.id, BuildEventRecord(r));
  for (const auto& [id, bytes] : raw_records) nested.Add(id, id, bytes);
  std::vector<uint8_t> header = {'e', 'v', 'l', 'c'};
  Put32(header, header_word);
  QarcWriter outer;
  outer.Add(kEvlcHeaderId, 0, header);
  outer.AddArchive(kEvlcRecordsId, 0, nested, QarcOptions{.names = false});
  return outer.Build(QarcOptions{.names = false});
}

std::vector<uint8_t> BuildMoveRouteRecord(const MoveRouteSpec& route) {
  std::vector<uint8_t> out;
  Put32(out, 0);
  out.push_back(static_cast<uint8_t>(route.points.size()));
  out.push_back(route.non_looping ? 1 : 0);
  Put16(out, 0);
  for (const MoveRoutePointSpec& p : route.points) {
    PutFloat(out, p.x), PutFloat(out, p.y), PutFloat(out, p.z), PutFloat(out, p.yaw);
    Put32(out, 0), Put32(out, 0);
  }
  return out;
}

std::vector<uint8_t> BuildMrlc(const std::vector<MoveRouteSpec>& routes,
                               const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& raw_records) {
  QarcWriter archive;
  for (const MoveRouteSpec& r : routes) archive.Add(r.id, r.id, BuildMoveRouteRecord(r));
  for (const auto& [id, bytes] : raw_records) archive.Add(id, id, bytes);
  std::vector<uint8_t> out = {'m', 'r', 'l', 'c'};
  Put32(out, 0);
  const std::vector<uint8_t> image = archive.Build(QarcOptions{.names = false});
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace formats
