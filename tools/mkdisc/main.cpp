// mkdisc <manifest> <output folder> [<scripts folder>]: builds the sample data folder;
// ".as" sources take their byte code from the scripts folder.
#include <cstdio>
#include <string>
#include <vector>

#include "mkdisc/disc_builder.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: mkdisc <manifest> <output folder> [<scripts folder>]\n");
    return 2;
  }
  std::vector<mkdisc::DiscFile> files;
  std::string error;
  if (!mkdisc::ReadManifest(argv[1], &files, &error, argc == 4 ? argv[3] : "") || !mkdisc::WriteDisc(files, argv[2], &error)) {
    std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
