// Seed inputs of the kit's fuzz targets, written with the format writers.
#include "formats/kit_pack_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  formats::KitPackWriter pack;
  pack.Add(1, "first.bin", "first");
  pack.Add(0x2A, "Second.TXT", "second entry");
  pack.Add(0x2A, "second.txt", "a duplicate of both");
  pack.Add(3, "", "");
  // A probe id, then the image.
  out.Add("kit_pack_fuzz", "pack", fuzz::SeedWriter::Prefixed({0x2A, 0, 0, 0}, pack.Build()));
  out.Add("kit_pack_fuzz", "empty", fuzz::SeedWriter::Prefixed({0, 0, 0, 0}, formats::KitPackWriter().Build()));
  return out.Result();
}
