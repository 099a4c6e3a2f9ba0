// Seed inputs of the scene's fuzz targets, written with the format writers.
#include <cmath>
#include <vector>

#include "formats/light_set_writer.h"
#include "formats/motion_writer.h"
#include "runtime/name_hash.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;

std::vector<formats::MotionClipDesc> SampleClips() {
  using qor::util::NameHashConst;
  const float s = std::sqrt(0.5f);
  formats::MotionChannelDesc node{3, NameHashConst("transform"),
                                  {{NameHashConst("tx"), 0, {0, 1}, {0, 2}},
                                   {NameHashConst("rotate"), 0, {0, 1}, {0, 0, 0, 1, 0, s, 0, s}},
                                   {NameHashConst("visibility"), 1, {0, 0.5f}, {1, 0}}}};
  formats::MotionChannelDesc material{9, NameHashConst("material"), {{NameHashConst("param0x"), 0, {0, 1, 1}, {0, 1, 2}}}};
  return {{1, 1.0f, {node, material}}, {2, 2.0f, {material}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  formats::LightSetWriter lights;
  lights.AddPoint({{1, 2, 3}, {1, 1, 1}, 4.0f, 10.0f});
  lights.AddSpot({{0, 5, 0}, {1, 0.5f, 0}, 2.0f, 20.0f, {0, -1, 0}, 0.6f, 0.3f, 1.0f});
  lights.AddSpot({{0, 5, 0}, {1, 1, 1}, 1.0f, 8.0f, {0, 0, -1}, 2.0f, 2.5f, 0.0f});
  out.Add("light_set_fuzz", "mixed", lights.Build());
  out.Add("light_set_fuzz", "empty", formats::LightSetWriter().Build());
  out.Add("motion_data_fuzz", "direct", formats::WriteMotionImage(SampleClips()));
  out.Add("motion_data_fuzz", "archive", formats::WriteMotionArchive(SampleClips()));
  return out.Result();
}
