#include "platform/save_folder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/path.h"
#include "platform/save_file_worker.h"

namespace qor::system {

namespace {

constexpr char kAccountToken[] = "{Steam3AccountID}";

std::atomic<SaveAccountSource*> g_account_source{nullptr};

}  // namespace

void SetSaveAccountSource(SaveAccountSource* source) {
  g_account_source.store(source, std::memory_order_release);
}

bool BuildSaveFolderPath(SaveFileWorker* worker, const char* folder_template) {
  if (worker == nullptr || folder_template == nullptr) return false;
  worker->folder_set_ = false;
  worker->folder_[0] = '\0';
  char expanded[kSaveFolderCapacity];
  if (host::os::ExpandEnvironment(folder_template, expanded, sizeof(expanded)) == 0) return false;
  std::string folder(expanded);
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (folder.find(kAccountToken) != std::string::npos) {
    uint32_t id = 0;
    SaveAccountSource* source = g_account_source.load(std::memory_order_acquire);
    if (source == nullptr || !source->GetAccountId(&id)) id = 0;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%u", id);
    for (size_t at = folder.find(kAccountToken); at != std::string::npos;
         at = folder.find(kAccountToken, at + std::strlen(digits))) {
      folder.replace(at, sizeof(kAccountToken) - 1, digits);
    }
  }
  if (folder.size() >= kSaveFolderCapacity || !host::os::EnsureDirectoriesFor(folder.c_str())) return false;
  std::memcpy(worker->folder_, folder.c_str(), folder.size() + 1);
  worker->folder_set_ = true;
  return true;
}

}  // namespace qor::system
