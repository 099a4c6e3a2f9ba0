// asbc <source.as> <output.asb>: compiles a script into validated byte code.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asbc/compiler.h"
#include "story/story_script_interfaces.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: asbc <source.as> <output.asb>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "asbc: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string source(std::istreambuf_iterator<char>(in), {});
  // The program's whole interface, the story's functions with it, as the game registers it.
  app::game::action::InstallStoryScriptInterfaces();
  std::vector<uint8_t> byte_code;
  std::string error;
  if (!asbc::CompileScript(argv[1], source, &byte_code, &error)) {
    std::fprintf(stderr, "%s", error.c_str());
    return 1;
  }
  const std::filesystem::path out(argv[2]);
  std::error_code ignored;
  std::filesystem::create_directories(out.parent_path(), ignored);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(byte_code.data()), static_cast<std::streamsize>(byte_code.size()));
  if (!file) {
    std::fprintf(stderr, "asbc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
