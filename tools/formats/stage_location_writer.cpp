#include "formats/stage_location_writer.h"

#include <cstring>

#include "formats/qarc_writer.h"

namespace formats {

namespace {

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) { Put(out, &v, 4); }

}  // namespace

LocationAreaDesc LocationSphere(uint32_t area_id, uint32_t parameter_id, const float centre[3], float radius) {
  LocationAreaDesc d;
  d.area_id = area_id;
  d.parameter_id = parameter_id;
  for (int a = 0; a < 3; ++a) {
    d.centre[a] = centre[a];
    d.box_min[a] = centre[a] - radius;
    d.box_max[a] = centre[a] + radius;
  }
  d.extents[0] = radius;
  d.shape = 0;
  return d;
}

std::vector<uint8_t> BuildLocationAreaTable(const std::vector<LocationAreaDesc>& areas) {
  std::vector<uint8_t> out;
  Put(out, "sllc", 4);
  PutU32(out, static_cast<uint32_t>(areas.size()));
  for (const LocationAreaDesc& a : areas) {
    PutU32(out, a.area_id);
    PutU32(out, a.parameter_id);
    Put(out, a.centre, 12);
    Put(out, a.rotation, 12);
    Put(out, a.extents, 12);
    Put(out, a.box_min, 12);
    Put(out, a.box_max, 12);
    Put(out, a.required, 12);
    Put(out, a.excluded, 12);
    PutU32(out, a.shape);
  }
  return out;
}

std::vector<uint8_t> BuildLocationPointTable(const std::vector<LocationPointDesc>& points) {
  std::vector<uint8_t> out;
  Put(out, "lplc", 4);
  PutU32(out, static_cast<uint32_t>(points.size()));
  for (const LocationPointDesc& p : points) {
    Put(out, p.position, 12);
    PutU32(out, p.value);
  }
  return out;
}

std::vector<uint8_t> BuildStageLocationArchive(const std::vector<uint8_t>& area_table,
                                               const std::vector<uint8_t>& point_table) {
  QarcWriter w;
  w.Add(1, 0, area_table);
  w.Add(2, 0, point_table);
  return w.Build();
}

std::vector<uint8_t> BuildStageLocationArchive(const std::vector<LocationAreaDesc>& areas,
                                               const std::vector<LocationPointDesc>& points) {
  return BuildStageLocationArchive(BuildLocationAreaTable(areas), BuildLocationPointTable(points));
}

}  // namespace formats
