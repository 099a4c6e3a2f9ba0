// Seed inputs of the input script's fuzz target: the sample road's script and the line forms.
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  out.Add("input_script_fuzz", "road", "# presses\nevery 30 20 9000 0x39\n");
  out.Add("input_script_fuzz", "keys", "10 down 0x1C\n12 up 0x1c\n40 down 0xE01C  # keypad\n41 up 57\n");
  out.Add("input_script_fuzz", "empty", "");
  return out.Result();
}
