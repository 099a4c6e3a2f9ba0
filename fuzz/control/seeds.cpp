// Seed inputs of the control fuzz targets: a small ability table with a tree, a flagged
// root, an unknown prerequisite and a short record.
#include <string>
#include <vector>

#include "formats/behavior_graph_writer.h"
#include "formats/param_table_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const std::string text =
      "record 1\nu32 1 0 0 0\nat 40\nu16 2 1\nu32 11 0 0\n"
      "record 2\nu32 2 1 0 0\nat 40\nu16 3 2\nu32 257 0 0x1234\n"
      "record 3\nu32 3 0 7 0\nat 40\nu16 0 5\nu32 16 3 0\n"
      "record 4\nu32 4 99 0 0\nat 40\nu16 1 6\nu32 3 25 0\n"
      "record 5\nu32 5 0 0 0\n";
  std::vector<uint8_t> archive;
  std::string error;
  if (!formats::CompileParamTable(text, &archive, &error)) return 1;
  out.Add("ability_archive_fuzz", "sample", archive);
  // A pursuit graph: situation root, a weighted choice, flows, a timer test and an action.
  using formats::Words;
  out.Add("behavior_graph_fuzz", "pursuit",
          formats::BuildBehaviorGraph({{0, 25, Words({1}), {1, 1, 1, 1, 1, 1, 1, 1}},
                                       {0, 8, Words({1, 2, 3, 0, 0}), {2, 3, 4}},
                                       {2, 0, Words({1}), {5}},
                                       {0, 7, Words({1, 30}), {5, 0}},
                                       {2, 6, Words({9, 0, 2}), {5, 5}},
                                       {1, 12, Words({4, 5}), {0, 1}}}));
  return 0;
}
