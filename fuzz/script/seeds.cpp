// Seed inputs of the script fuzz targets: the known-good catalogue and byte code; texts
// with key tags.
#include <string>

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
  const std::u16string tags = u"Press <7=jump> or <7 = 12 > or <7=0x4A57BCD9>, not <7> or <8=jump>";
  std::vector<uint8_t> text{255};
  for (char16_t unit : tags) text.push_back(uint8_t(unit)), text.push_back(uint8_t(unit >> 8));
  out.Add("key_tag_fuzz", "tags", text);
  text[0] = 4;  // a buffer of 9 units
  out.Add("key_tag_fuzz", "short_buffer", text);
  return out.Result();
}
