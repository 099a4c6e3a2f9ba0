// shaderpack <output folder> <manifest.shd|manifest.set>...
// Writes one shader container "<manifest name>.hshb" per shader manifest and one
// shader-set image "<manifest name>.hset" per set manifest (whose shader manifests are
// named relative to it) into the folder. A program file (several programs in one .shd)
// writes one file per program under the entry names its programs get in an archive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/program_file.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"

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
    std::vector<uint8_t> bytes;
    std::string error;
    std::filesystem::path target;
    if (manifest.extension() == ".set") {
      const std::filesystem::path folder = manifest.parent_path();
      const formats::ShaderSourceReader read = [&folder](const std::string& name, std::string* shader_text) {
        std::ifstream shader(folder / name, std::ios::binary);
        if (!shader) return false;
        std::ostringstream s;
        s << shader.rdbuf();
        *shader_text = s.str();
        return true;
      };
      if (!formats::CompileShaderSetManifest(text.str(), read, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", manifest.c_str(), error.c_str());
        return 1;
      }
      target = out_dir / manifest.stem().concat(".hset");
    } else if (formats::IsProgramFile(text.str())) {
      std::vector<formats::ProgramFileEntry> entries;
      if (!formats::CompileProgramFile(text.str(), &entries, &error)) {
        std::fprintf(stderr, "%s: %s\n", manifest.c_str(), error.c_str());
        return 1;
      }
      for (const formats::ProgramFileEntry& e : entries) {
        std::ofstream out(out_dir / e.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
        if (!out) {
          std::fprintf(stderr, "shaderpack: cannot write %s\n", (out_dir / e.name).c_str());
          return 1;
        }
      }
      continue;
    } else {
      formats::ShaderContainerDesc desc;
      if (!formats::ParseShaderManifest(text.str(), &desc, &error)) {
        std::fprintf(stderr, "%s: %s\n", manifest.c_str(), error.c_str());
        return 1;
      }
      bytes = formats::BuildShaderContainer(desc);
      target = out_dir / manifest.stem().concat(".hshb");
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "shaderpack: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  return 0;
}
