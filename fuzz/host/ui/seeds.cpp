// Seed inputs of the input script's fuzz target: the sample road's script, the line forms
// and anchored sections.
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  out.Add("input_script_fuzz", "road", "# presses\nevery 30 20 9000 0x39\n");
  out.Add("input_script_fuzz", "keys", "10 down 0x1C\n12 up 0x1c\n40 down 0xE01C  # keypad\n41 up 57\n");
  out.Add("input_script_fuzz", "empty", "");
  out.Add("input_script_fuzz", "sections",
          "every 30 20 9000 0x39\nuntil \"stage loaded\"\nafter \"stage loaded\"\nuntil \"enemy alerted\"\n"
          "1 down 0x11\nafter \"enemy alerted\"\nevery 0 3 40 0x02\n");
  out.Add("input_script_fuzz", "close", "every 30 20 9000 0x39\n8 close\nafter \"title\" 2\n3 close\nuntil \"stage\"\n");
  return out.Result();
}
