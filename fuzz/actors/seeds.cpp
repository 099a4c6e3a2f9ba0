// Seed inputs of the actor fuzz targets: parameter blocks from the writer, good and
// with the header and record sizes broken.
#include <vector>

#include "formats/param_set_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  formats::ParamSetBlock good;
  good.entries = {{0x1234, formats::ParamWords({1, 2, 3}), {}},
                  {0x5678, {}, {}},
                  {0x9ABC, formats::ParamFloat(0.5f), {}},
                  {0xDEF0, std::vector<uint8_t>(37, 0x5A), {}}};
  out.Add("param_set_fuzz", "good", formats::BuildParamSet(good));
  out.Add("param_set_fuzz", "empty", formats::BuildParamSet({}));
  formats::ParamSetBlock long_count = good;
  long_count.count = 0xFFFFFFFFu;
  out.Add("param_set_fuzz", "count_too_large", formats::BuildParamSet(long_count));
  formats::ParamSetBlock long_payload = good;
  long_payload.entries[2].stored_size = 0xFFFFFFF0u;
  out.Add("param_set_fuzz", "payload_too_large", formats::BuildParamSet(long_payload));
  formats::ParamSetBlock version = good;
  version.version = 2;
  out.Add("param_set_fuzz", "version_2", formats::BuildParamSet(version));
  return out.Result();
}
