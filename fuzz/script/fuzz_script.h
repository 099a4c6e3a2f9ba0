#pragma once
// The module the byte-code fuzz target and its seeds share: compiled on the spot with the
// game's engine, with the catalogue that lists it.
#include <string>
#include <vector>

#include "mkdisc/disc_builder.h"
#include "script/script_manager.h"

namespace fuzz {

inline constexpr const char* kScriptPath = "ui/script/fuzz.asb";

inline std::vector<uint8_t> CompileFuzzScript(AngelScript::asIScriptEngine* engine) {
  class Sink final : public AngelScript::asIBinaryStream {
   public:
    int Read(void*, AngelScript::asUINT) override { return -1; }
    int Write(const void* source, AngelScript::asUINT size) override {
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size);
      return 0;
    }
    std::vector<uint8_t> bytes;
  } sink;
  const std::string source =
      "int total = 0;\nint main() { yield(); array<int> a = {1, 2}; return a[1] + total; }\n"
      "string name() { return \"fuzz\"; }\n";
  AngelScript::asIScriptModule* module = engine->GetModule("fuzz source", AngelScript::asGM_ALWAYS_CREATE);
  module->AddScriptSection("fuzz", source.data(), source.size());
  if (module->Build() >= 0) module->SaveByteCode(&sink, true);
  module->Discard();
  return sink.bytes;
}

inline std::vector<uint8_t> FuzzCatalogue(const std::vector<uint8_t>& byte_code) {
  mkdisc::DiscFile file;
  file.path = kScriptPath;
  file.bytes = byte_code;
  return mkdisc::BuildScriptCatalogue({file});
}

}  // namespace fuzz
