// shaderpack <output folder> <manifest.shd>...
// Writes one shader container "<manifest name>.hshb" per manifest into the folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/shader_container_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shaderpack <output folder> <manifest.shd>...\n");
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    std::fprintf(stderr, "shaderpack: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path manifest = argv[i];
    std::ifstream in(manifest, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "shaderpack: cannot read %s\n", manifest.c_str());
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    formats::ShaderContainerDesc desc;
    std::string error;
    if (!formats::ParseShaderManifest(text.str(), &desc, &error)) {
      std::fprintf(stderr, "%s: %s\n", manifest.c_str(), error.c_str());
      return 1;
    }
    const std::vector<uint8_t> container = formats::BuildShaderContainer(desc);
    const std::filesystem::path target = out_dir / manifest.stem().concat(".hshb");
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(container.data()), static_cast<std::streamsize>(container.size()));
    if (!out) {
      std::fprintf(stderr, "shaderpack: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  return 0;
}
