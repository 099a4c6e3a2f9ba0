// The checks in front of the byte-code loader. A mode byte, then one image:
//   even: a catalogue image, asked about the known-good module;
//   odd:  a ".asb" file, checked against the catalogue that lists the known-good module.
// Only byte code the catalogue vouches for reaches the library's loader, and it must
// then load, or leave no module behind.
#include <memory>

#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"
#include "script/fuzz_script.h"
#include "support/fuzz_check.h"

namespace {

struct State {
  app::system::ScriptManager manager{nullptr};
  std::vector<uint8_t> byte_code = fuzz::CompileFuzzScript(manager.engine());
  std::vector<uint8_t> catalogue_image = fuzz::FuzzCatalogue(byte_code);
  qor::util::ArchiveReader catalogue;
  State() { catalogue.Attach(catalogue_image.data(), catalogue_image.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State instance;  // destroyed at exit, which shuts the engine down cleanly
  State* state = &instance;
  FUZZ_CHECK(!state->byte_code.empty());
  fuzz::Controls c(data, size);
  const bool file_mode = (c.Byte() & 1) != 0;
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);
  const uint32_t id = qor::util::NameHash(fuzz::kScriptPath);
  AngelScript::asIScriptEngine* engine = state->manager.engine();

  bool vouched = false;
  const std::vector<uint8_t>* loaded = &state->byte_code;
  if (file_mode) {
    vouched = app::system::IsCataloguedByteCode(state->catalogue, id, image.get(), n);
    // The CRC-32 and size match only the known-good bytes (or a collision of both).
    if (vouched) FUZZ_CHECK(n == state->byte_code.size());
  } else {
    qor::util::ArchiveReader catalogue;
    catalogue.Attach(image.get(), n);
    vouched = app::system::IsCataloguedByteCode(catalogue, id, state->byte_code.data(), state->byte_code.size());
  }
  if (vouched) {
    const void* bytes = file_mode ? static_cast<const void*>(image.get()) : loaded->data();
    const bool ok = app::system::LoadModuleByteCode(engine, "fuzz", bytes, loaded->size());
    FUZZ_CHECK(ok == (engine->GetModule("fuzz", AngelScript::asGM_ONLY_IF_EXISTS) != nullptr));
    engine->DiscardModule("fuzz");
  }
  // Reads past the end of a file image fail without copying it.
  app::system::ScriptManager::Reader reader(image.get(), n);
  uint8_t probe[16];
  FUZZ_CHECK((reader.Read(probe, 16) == 0) == (n >= 16));
  return 0;
}
