// Seed inputs of the scene's fuzz targets, written with the light-set writer.
#include "formats/light_set_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  formats::LightSetWriter lights;
  lights.AddPoint({{1, 2, 3}, {1, 1, 1}, 4.0f, 10.0f});
  lights.AddSpot({{0, 5, 0}, {1, 0.5f, 0}, 2.0f, 20.0f, {0, -1, 0}, 0.6f, 0.3f, 1.0f});
  lights.AddSpot({{0, 5, 0}, {1, 1, 1}, 1.0f, 8.0f, {0, 0, -1}, 2.0f, 2.5f, 0.0f});
  out.Add("light_set_fuzz", "mixed", lights.Build());
  out.Add("light_set_fuzz", "empty", formats::LightSetWriter().Build());
  return 0;
}
