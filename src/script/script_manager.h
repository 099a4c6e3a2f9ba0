#pragma once
// The one script engine of the program and what every script user shares: memory hooks,
// engine-level registrations, the loading of compiled modules on a loader thread, the
// discarding of modules by name, and the operations that prepare and run script functions.
#include <angelscript.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/asset_base.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/thread.h"
#include "runtime/memory/allocator.h"

namespace app::system {

// The library version the game's byte code is built and catalogued with.
inline constexpr uint32_t kScriptByteCodeVersion = ANGELSCRIPT_VERSION;
// The catalogue of the disc's byte code files, loose at the disc root.
inline constexpr const char* kScriptCatalogueName = "asb_catalogue.qarc";
inline constexpr uint32_t kModuleNameCapacity = 128;

// One script user of a module; operations take any object whose first field is the module.
struct ScriptModuleRef {
  AngelScript::asIScriptModule* module = nullptr;
  char text[16] = {};
};

// A function with a context made once and reused for each call.
struct ScriptFunctionHolder {
  AngelScript::asIScriptFunction* function = nullptr;
  AngelScript::asIScriptContext* context = nullptr;
};

enum ScriptModuleLoadState : uint32_t {
  kWaitingForFiles = 0,
  kReadyToLoad = 1,
  kLoading = 2,
  kDone = 3,
};

class ScriptManager {
 public:
  // Reads byte code forwards from a file image; a read past its end copies nothing (the
  // destination is zeroed) and fails, and so does every read after it.
  class Reader final : public AngelScript::asIBinaryStream {
   public:
    Reader(const void* data, uint64_t size) : cursor_(static_cast<const uint8_t*>(data)), left_(size) {}
    int Read(void* destination, AngelScript::asUINT size) override;
    int Write(const void* source, AngelScript::asUINT size) override;
    uint64_t left() const { return left_; }

   private:
    const uint8_t* cursor_;
    uint64_t left_;
  };

  // `allocator` serves every allocation of the library (wrapped in a lock when it is not
  // thread-safe). The process keeps the first manager's allocator for the library's
  // lifetime, as the library's memory functions are global.
  explicit ScriptManager(qor::memory::AllocatorBase* allocator);
  ~ScriptManager();
  ScriptManager(const ScriptManager&) = delete;
  ScriptManager& operator=(const ScriptManager&) = delete;

  // Null when the library cannot run the program's natives (a reason went to stderr).
  AngelScript::asIScriptEngine* engine() const { return engine_; }

  // Module loading. Names are at most 127 bytes; paths are relative to data folder `folder`.
  // A name that is loaded or pending gains a user instead of a second load, which would
  // replace (and free) the module under the scripts of the first user.
  void AddModule(uint32_t folder, const char* path, const char* name);
  // Drops a user; the last one discards the module (after its load when pending).
  void ReleaseModule(const char* name);
  // True when no load of `name` is pending (also for a name never queued).
  bool IsModuleReady(const char* name);
  // One step per frame on the game thread: at most one discard, then the pending loads.
  void Update();
  // While the loader is idle, discards up to `count` queued names, front first.
  void DiscardQueuedModules(uint32_t count);
  // The system stop's unload: waits for a load the loader runs, drops every pending load
  // with its files, every user and queued discard, and discards every module the script
  // engine holds. The manager stays usable.
  void UnloadAllModules();

  // The number of users of `name` (0 when none).
  uint32_t ModuleUsers(const char* name);
  size_t pending_count();
  // The state of the first pending load of `name`; -1 when none is pending.
  int LoadState(const char* name);
  // Our own: whether the last load of `name` ended without a module because its file did
  // not load (missing or unreadable: `missing` set), was not the catalogued byte code or
  // did not load as byte code. `path` receives the file's data path. A new load of the
  // name clears it.
  bool FailedModuleFile(const char* name, std::string* path, bool* missing = nullptr);
  // Whether the catalogue of the disc's byte code was asked for and did not load.
  bool catalogue_missing() const { return catalogue_missing_; }

 private:
  struct FileEntry {
    bool pending = false;
    zk::AssetHandle handle = 0;
    char path[kModuleNameCapacity] = {};
  };
  struct ModuleLoad {
    uint32_t state = kWaitingForFiles;
    char name[kModuleNameCapacity] = {};
    uint32_t folder = 0;
    char path[kModuleNameCapacity] = {};  // the file, relative to the folder
    bool discard_after_load = false;
    std::vector<FileEntry> files;
  };
  struct LoaderJob {
    ScriptManager* manager = nullptr;
    ModuleLoad* load = nullptr;
    const void* data = nullptr;
    uint64_t size = 0;
    bool catalogued = false;  // the catalogue lists the file with this size, CRC-32 and version
    uint32_t id = 0;  // the file's asset id, which keys its catalogue entry
    bool loaded = false;  // written by the loader thread
  };
  using Name = std::string;

  int RequestModuleFile(const char* path, ModuleLoad* load);
  void RequestCatalogue();
  // False while the catalogue still loads.
  bool CatalogueSettled();
  bool StartLoad(ModuleLoad* load, std::vector<Name>* discards);
  void FinishLoad(ModuleLoad* load, std::vector<Name>* discards);
  void DropFiles(ModuleLoad* load, bool data_referenced);
  void NoteFailure(const ModuleLoad* load, bool missing);
  static void LoaderMain(void* job);

  AngelScript::asIScriptEngine* engine_ = nullptr;
  qor::memory::AllocatorBase* allocator_ = nullptr;

  // Guards everything below except the job's loader-written fields; never held across
  // byte-code loading or script calls.
  std::mutex lock_;
  std::vector<std::unique_ptr<ModuleLoad>> pending_;
  std::vector<Name> discard_queue_;
  std::map<Name, uint32_t> users_;
  struct Failure {
    std::string path;
    bool missing = false;
  };
  std::map<Name, Failure> failures_;
  qor::async::Thread loader_;
  bool loader_busy_ = false;
  LoaderJob job_;
  bool catalogue_requested_ = false;
  zk::AssetHandle catalogue_handle_ = 0;
  bool catalogue_settled_ = false;
  bool catalogue_missing_ = false;
  void* catalogue_data_ = nullptr;
  qor::util::ArchiveReader catalogue_;
};

// Our own: when the last load of `name` failed, ends the run naming its file (the
// engine's FailDataFile; without an engine the line goes to stderr alone). For users
// that cannot go on without their module. True when the load had failed.
bool EndRunOnFailedModule(ScriptManager* manager, const char* name);

// The operations every script caller uses. `module_ref` is any object whose first field
// is the module pointer; it becomes the user data (type 0) of the contexts prepared here.
AngelScript::asIScriptContext* PrepareScriptFunction(void* module_ref, const char* name);
void BindScriptFunction(void* module_ref, ScriptFunctionHolder* holder, const char* name);
void UnbindScriptFunction(ScriptFunctionHolder* holder);
// Executes or resumes *slot: finished gives the 32-bit result and empties the slot,
// suspended keeps it and gives 0, anything else releases it and gives 0.
uint32_t ExecuteScriptContext(AngelScript::asIScriptContext** slot);
uint32_t RunScriptFunction(void* module_ref, AngelScript::asIScriptContext** slot, const char* name);
// Suspends the calling thread's running context ("void yield()").
void ScriptYield();
// The owner set on the calling thread's running context; null when none runs.
void* GetActiveScriptOwner();
void ScriptThreadCleanup();

// Whether `data` of `size` bytes matches the catalogue's entry for asset `id` (the NameHash
// of its disc path): equal size, CRC-32 and byte-code version.
bool IsCataloguedByteCode(const qor::util::ArchiveReader& catalogue, uint32_t id, const void* data, uint64_t size);
// Loads verified byte code into a new module `name`; on any failure no module of that
// name is left.
bool LoadModuleByteCode(AngelScript::asIScriptEngine* engine, const char* name, const void* data, uint64_t size);

}  // namespace app::system
