// Seed inputs of the script fuzz target: the known-good catalogue and byte code.
#include "script/fuzz_script.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  app::system::ScriptManager manager(nullptr);
  const std::vector<uint8_t> byte_code = fuzz::CompileFuzzScript(manager.engine());
  if (byte_code.empty()) return 1;
  out.Add("script_byte_code_fuzz", "catalogue", fuzz::SeedWriter::Prefixed({0}, fuzz::FuzzCatalogue(byte_code)));
  out.Add("script_byte_code_fuzz", "byte_code", fuzz::SeedWriter::Prefixed({1}, byte_code));
  std::vector<uint8_t> cut(byte_code.begin(), byte_code.begin() + static_cast<std::ptrdiff_t>(byte_code.size() / 2));
  out.Add("script_byte_code_fuzz", "cut", fuzz::SeedWriter::Prefixed({1}, cut));
  return out.Result();
}
