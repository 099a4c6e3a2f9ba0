// The build tools' text readers: the disc manifest (with a source folder beside it),
// message-table text, shader manifests, program files and texture manifests. Each answers with output or a located
// error; what they compile must read back with the engine's own readers.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/program_file.h"
#include "formats/qtex_writer.h"
#include "graphics_device/texture_image.h"
#include "formats/shader_container_writer.h"
#include "host/gpu/shader_reflection.h"
#include "mkdisc/disc_builder.h"
#include "runtime/message/message_table.h"
#include "runtime/name_hash.h"
#include "support/fuzz_check.h"

namespace {

// A manifest folder with two small sources, made once per process.
const std::filesystem::path& Folder() {
  static const std::filesystem::path* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "manifest_fuzz.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    auto* path = new std::filesystem::path(pattern);
    std::ofstream(*path / "a.msg") << "en 10 hello\n";
    std::ofstream(*path / "b.txt") << "plain\n";
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return path;
  }();
  return *folder;
}

// Manifest lines name source files: keep the target to the sources beside it.
bool NamesOnlyLocalFiles(const std::string& text) {
  return text.find("..") == std::string::npos && text.find(" /") == std::string::npos &&
         text.find("\t/") == std::string::npos && text.find('~') == std::string::npos;
}

void CheckError(bool ok, const std::string& error) {
  if (!ok) FUZZ_CHECK(!error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 5) {
    case 0: {
      std::vector<uint8_t> table;
      const bool ok = mkdisc::CompileMessages(text, &table, &error);
      CheckError(ok, error);
      if (ok) {
        // Read back in place from an aligned copy, as a loaded file is.
        std::vector<uint16_t> aligned(table.size() / 2 + 1);
        std::memcpy(aligned.data(), table.data(), table.size());
        qor::util::MessageTable parsed;
        FUZZ_CHECK(qor::util::MessageTable::Parse(aligned.data(), table.size(), &parsed));
      }
      break;
    }
    case 1: {
      std::vector<uint8_t> container;
      const bool ok = mkdisc::CompileShader(text, &container, &error);
      CheckError(ok, error);
      if (ok) {
        host::gpu::ShaderReflection* reflection = nullptr;
        FUZZ_CHECK(host::gpu::ReflectShader(container.data(), container.size(), &reflection) == host::gpu::kOk);
        reflection->Release();
      }
      formats::ShaderContainerDesc desc;
      std::string parse_error;
      CheckError(formats::ParseShaderManifest(text, &desc, &parse_error), parse_error);
      break;
    }
    case 3: {
      std::vector<formats::ProgramFileEntry> entries;
      const bool ok = formats::CompileProgramFile(text, &entries, &error);
      CheckError(ok, error);
      for (const formats::ProgramFileEntry& e : entries) {
        if (!e.name.ends_with(".hshb")) continue;
        // A compute entry's name without extension hashes to its container's id.
        host::gpu::ShaderReflection* reflection = nullptr;
        FUZZ_CHECK(host::gpu::ReflectShader(e.bytes.data(), e.bytes.size(), &reflection) == host::gpu::kOk);
        const std::string stem = e.name.substr(0, e.name.size() - 5);
        FUZZ_CHECK(qor::util::NameHashBytes(stem.data(), stem.size()) == reflection->Desc().id);
        reflection->Release();
      }
      break;
    }
    case 4: {
      std::vector<uint8_t> image;
      const bool ok = formats::CompileQtexManifest(text, &image, &error);
      CheckError(ok, error);
      if (ok) {
        qor::gfx::QtexHeader header;
        FUZZ_CHECK(qor::gfx::ReadQtexHeader(image.data(), image.size(), &header) == 0);
      }
      break;
    }
    default: {
      if (!NamesOnlyLocalFiles(text) || text.find('\0') != std::string::npos) return 0;
      const std::filesystem::path manifest = Folder() / "disc.txt";
      std::ofstream(manifest, std::ios::trunc) << text;
      std::vector<mkdisc::DiscFile> files;
      CheckError(mkdisc::ReadManifest(manifest.string(), &files, &error), error);
      for (const mkdisc::DiscFile& f : files) FUZZ_CHECK(!f.path.empty());
      break;
    }
  }
  return 0;
}
