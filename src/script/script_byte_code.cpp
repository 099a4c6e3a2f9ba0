#include <cstring>

#include "runtime/name_hash.h"
#include "script/script_manager.h"

namespace app::system {

using namespace AngelScript;

namespace {

// A catalogue entry's data: three little-endian words.
struct CatalogueEntry {
  uint32_t size;
  uint32_t crc;
  uint32_t version;
};
static_assert(sizeof(CatalogueEntry) == 12);

}  // namespace

bool IsCataloguedByteCode(const qor::util::ArchiveReader& catalogue, uint32_t id, const void* data, uint64_t size) {
  uint32_t entry_size = 0;
  const void* found = catalogue.FindByKey(id, &entry_size);
  if (found == nullptr || entry_size < sizeof(CatalogueEntry)) return false;
  CatalogueEntry entry;
  std::memcpy(&entry, found, sizeof(entry));
  return entry.version == kScriptByteCodeVersion && entry.size == size &&
         entry.crc == qor::util::NameHashBytes(data, size);
}

bool LoadModuleByteCode(asIScriptEngine* engine, const char* name, const void* data, uint64_t size) {
  asIScriptModule* module = engine->GetModule(name, asGM_ALWAYS_CREATE);
  if (module == nullptr) return false;
  ScriptManager::Reader reader(data, size);
  if (module->LoadByteCode(&reader) < 0 || module->BindAllImportedFunctions() < 0) {
    module->Discard();
    return false;
  }
  return true;
}

}  // namespace app::system
