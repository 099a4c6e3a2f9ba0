#include <cstdio>
#include <cstring>

#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/engine_proxy.h"
#include "script/script_manager.h"

namespace app::system {

namespace {

void CopyName(char (&out)[kModuleNameCapacity], const char* name) {
  std::snprintf(out, sizeof(out), "%s", name == nullptr ? "" : name);
}

void FailDataFile(const char* path, const char* reason) {
  if (zk::EngineProxy* engine = zk::EngineProxy::Get()) {
    engine->FailDataFile(path, reason);
  } else {
    std::fprintf(stderr, "veldrake: the data file %s %s\n", path, reason);
  }
}

}  // namespace

void ScriptManager::AddModule(uint32_t folder, const char* path, const char* name) {
  char key[kModuleNameCapacity];
  CopyName(key, name);
  std::lock_guard<std::mutex> guard(lock_);
  RequestCatalogue();
  if (auto it = users_.find(key); it != users_.end()) {
    ++it->second;
    return;
  }
  users_[key] = 1;
  failures_.erase(key);
  for (const auto& load : pending_) {
    // The last user let go while the load was pending: the new user keeps the module.
    if (std::strcmp(load->name, key) == 0 && load->discard_after_load) {
      load->discard_after_load = false;
      return;
    }
  }
  auto load = std::make_unique<ModuleLoad>();
  CopyName(load->name, key);
  load->folder = folder;
  CopyName(load->path, path);
  ModuleLoad* record = load.get();
  pending_.push_back(std::move(load));
  RequestModuleFile(path, record);
}

int ScriptManager::RequestModuleFile(const char* path, ModuleLoad* load) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  char full[256];
  if (assets == nullptr || !zk::BuildDataPath(full, sizeof(full), load->folder, path)) return -1;
  FileEntry file;
  assets->RequestAsset(&file.handle, full, zk::AllocatorAt(1), 2);
  if (file.handle == 0) return -1;
  file.pending = true;
  CopyName(file.path, path);
  load->files.push_back(file);
  return 0;
}

void ScriptManager::RequestCatalogue() {
  if (catalogue_requested_) return;
  catalogue_requested_ = true;
  if (zk::AssetManager* assets = zk::AssetManager::Instance()) {
    assets->RequestAsset(&catalogue_handle_, kScriptCatalogueName, zk::AllocatorAt(1), 2);
  }
}

bool ScriptManager::CatalogueSettled() {
  if (catalogue_settled_) return true;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets != nullptr && catalogue_handle_ != 0) {
    if (assets->IsAssetLoading(catalogue_handle_)) return false;
    uint64_t size = 0;
    catalogue_data_ = assets->GetAssetDataAndExtra(&size, catalogue_handle_, true);
    // A malformed catalogue leaves the reader empty, so it lists nothing.
    if (catalogue_data_ != nullptr) catalogue_.Attach(catalogue_data_, size);
    catalogue_missing_ = catalogue_data_ == nullptr;
    // Without the catalogue no byte code can be verified, so no script would ever load.
    if (catalogue_missing_) FailDataFile(kScriptCatalogueName, "is missing or cannot be read");
  }
  catalogue_settled_ = true;
  return true;
}

void ScriptManager::ReleaseModule(const char* name) {
  char key[kModuleNameCapacity];
  CopyName(key, name);
  std::lock_guard<std::mutex> guard(lock_);
  if (auto it = users_.find(key); it != users_.end()) {
    if (--it->second > 0) return;
    users_.erase(it);
  }
  for (const auto& load : pending_) {
    if (std::strcmp(load->name, key) == 0) {
      load->discard_after_load = true;
      return;
    }
  }
  discard_queue_.push_back(key);
}

bool ScriptManager::IsModuleReady(const char* name) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& load : pending_) {
    if (std::strncmp(load->name, name, kModuleNameCapacity - 1) == 0) return false;
  }
  return true;
}

uint32_t ScriptManager::ModuleUsers(const char* name) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = users_.find(name);
  return it == users_.end() ? 0 : it->second;
}

int ScriptManager::LoadState(const char* name) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& load : pending_) {
    if (std::strncmp(load->name, name, kModuleNameCapacity - 1) == 0) return static_cast<int>(load->state);
  }
  return -1;
}

size_t ScriptManager::pending_count() {
  std::lock_guard<std::mutex> guard(lock_);
  return pending_.size();
}

void ScriptManager::DiscardQueuedModules(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Name name;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (loader_busy_ || discard_queue_.empty()) return;
      name = std::move(discard_queue_.front());
      discard_queue_.erase(discard_queue_.begin());
    }
    if (engine_ != nullptr) engine_->DiscardModule(name.c_str());
  }
}

void ScriptManager::UnloadAllModules() {
  if (loader_.IsStarted()) loader_.Close(true);
  {
    std::lock_guard<std::mutex> guard(lock_);
    loader_busy_ = false;
    for (const auto& load : pending_) DropFiles(load.get(), load->state == kLoading);
    pending_.clear();
    discard_queue_.clear();
    users_.clear();
    failures_.clear();
  }
  if (engine_ == nullptr) return;
  // From the last: each discard shortens the engine's list.
  for (AngelScript::asUINT i = engine_->GetModuleCount(); i > 0; --i) {
    if (AngelScript::asIScriptModule* module = engine_->GetModuleByIndex(i - 1)) module->Discard();
  }
}

void ScriptManager::Update() {
  // The discard runs before any load can start, so a load never races the discard of its name.
  DiscardQueuedModules(1);
  std::vector<Name> discards;
  {
    std::lock_guard<std::mutex> guard(lock_);
    zk::AssetManager* assets = zk::AssetManager::Instance();
    for (size_t i = 0; i < pending_.size();) {
      ModuleLoad* load = pending_[i].get();
      if (load->state == kWaitingForFiles) {
        bool waiting = false;
        for (FileEntry& file : load->files) {
          if (!file.pending) continue;
          if (assets != nullptr && assets->IsAssetLoading(file.handle)) {
            waiting = true;
          } else {
            file.pending = false;
          }
        }
        if (!waiting && load->files.empty()) {
          // The request gave no handle: nothing to load.
          NoteFailure(load, true);
          load->state = kDone;
        } else if (!waiting) {
          load->state = kReadyToLoad;
        }
      }
      if (load->state == kReadyToLoad && !loader_busy_ && discard_queue_.empty() && CatalogueSettled()) {
        StartLoad(load, &discards);
      }
      if (load->state == kLoading && !loader_.IsRunning()) FinishLoad(load, &discards);
      if (load->state == kDone) {
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (const Name& name : discards) {
    if (engine_ != nullptr) engine_->DiscardModule(name.c_str());
  }
}

bool ScriptManager::StartLoad(ModuleLoad* load, std::vector<Name>* discards) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  const FileEntry& file = load->files.front();
  uint64_t size = 0;
  const void* data = assets == nullptr ? nullptr : assets->GetAssetDataAndExtra(&size, file.handle, true);
  if (data == nullptr || engine_ == nullptr) {
    // A failed file has nothing to load.
    if (data != nullptr) assets->ReleaseAssetReference(file.handle);
    if (data == nullptr) NoteFailure(load, true);
    load->state = kDone;
    DropFiles(load, false);
    if (load->discard_after_load) discards->push_back(load->name);
    return false;
  }
  job_ = LoaderJob{this, load, data, size};
  job_.catalogued = catalogue_.GetImage() != nullptr;
  job_.id = file.handle;
  if (!loader_.Start(LoaderMain, &job_, 0, 0, qor::async::kAllProcessors, "script loader")) {
    load->state = kDone;
    DropFiles(load, true);
    if (load->discard_after_load) discards->push_back(load->name);
    return false;
  }
  loader_busy_ = true;
  load->state = kLoading;
  return true;
}

void ScriptManager::FinishLoad(ModuleLoad* load, std::vector<Name>* discards) {
  loader_.Close(true);
  loader_busy_ = false;
  if (!job_.loaded) NoteFailure(load, false);
  load->state = kDone;
  DropFiles(load, true);
  if (load->discard_after_load) discards->push_back(load->name);
}

void ScriptManager::NoteFailure(const ModuleLoad* load, bool missing) {
  Failure& failure = failures_[load->name];
  char full[256];
  failure.path = zk::BuildDataPath(full, sizeof(full), load->folder, load->path) ? full : load->path;
  failure.missing = missing;
}

bool ScriptManager::FailedModuleFile(const char* name, std::string* path, bool* missing) {
  char key[kModuleNameCapacity];
  CopyName(key, name);
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  if (path != nullptr) *path = it->second.path;
  if (missing != nullptr) *missing = it->second.missing;
  return true;
}

bool EndRunOnFailedModule(ScriptManager* manager, const char* name) {
  std::string path;
  bool missing = false;
  if (manager == nullptr || !manager->FailedModuleFile(name, &path, &missing)) return false;
  FailDataFile(path.c_str(), missing ? "is missing or cannot be read" : "is not the catalogued byte code or does not load");
  return true;
}

void ScriptManager::DropFiles(ModuleLoad* load, bool data_referenced) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  if (assets == nullptr) return;
  for (size_t i = 0; i < load->files.size(); ++i) {
    // Only the first file's data is referenced by a load.
    if (data_referenced && i == 0) assets->ReleaseAssetReference(load->files[i].handle);
    assets->ReleaseAsset(load->files[i].handle);
  }
  load->files.clear();
}

void ScriptManager::LoaderMain(void* argument) {
  auto* job = static_cast<LoaderJob*>(argument);
  ScriptManager* manager = job->manager;
  // The asset handle is the id of the file's disc path, which keys its catalogue entry.
  job->loaded = job->catalogued && IsCataloguedByteCode(manager->catalogue_, job->id, job->data, job->size) &&
                LoadModuleByteCode(manager->engine_, job->load->name, job->data, job->size);
  AngelScript::asThreadCleanup();
}

}  // namespace app::system
