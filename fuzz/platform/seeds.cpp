// Seed inputs of the save-file fuzz target: controls (block count and selection, a
// capacity byte per block, in units of 4 bytes), then a file made by the save writer.
#include <vector>

#include "formats/save_block_writer.h"
#include "platform/save_file_worker.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  formats::SaveBlockWriter writer(true, qor::system::kSaveScrambleKey);
  writer.AddBlock(16, {1, 2, 3, 4, 5});
  writer.AddBlock(32);
  writer.AddBlock(8, {9, 9, 9, 9, 9, 9, 9, 9});
  // Three blocks, all selected.
  out.Add("save_block_fuzz", "three", fuzz::SeedWriter::Prefixed({2 | 0x1C, 4, 8, 2, 0}, writer.Build(128)));
  out.Add("save_block_fuzz", "first_only", fuzz::SeedWriter::Prefixed({2 | 0x04, 4, 8, 2, 0}, writer.Build()));
  formats::SaveBlockWriter plain(false, 0);
  plain.AddBlock(12, {'s', 'a', 'v', 'e'});
  out.Add("save_block_fuzz", "unscrambled", fuzz::SeedWriter::Prefixed({0 | 0x04, 3, 0, 0, 0}, plain.Build()));
  return out.Result();
}
