// Seed inputs of the movie kit's fuzz target, written with the movie writer.
#include "formats/movie_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  formats::MovieWriter raw(7, 5);
  raw.AddPatternFrames(3);
  out.Add("kit_movie_fuzz", "raw", raw.Build());
  formats::MovieWriter packed(16, 9, 60000);
  packed.AddPatternFrames(2, formats::MovieWriter::kZlib);
  packed.AddPatternFrames(1, formats::MovieWriter::kRaw, 2);
  out.Add("kit_movie_fuzz", "mixed", packed.Build());
  return out.Result();
}
