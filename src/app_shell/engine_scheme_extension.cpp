#include "app_shell/engine_scheme_extension.h"

#include <cstdio>
#include <cstring>

#include "app_shell/engine.h"
#include "app_shell/engine_scheme.h"
#include "engine/assets/data_path.h"
#include "game_data/game_settings.h"
#include "game_data/save_data.h"
#include "game_data/settings_apply.h"
#include "game_data/settings_file.h"
#include "host/client/client.h"
#include "host/os/path.h"
#include "host/ui/message_box.h"

namespace app {

uint32_t StartupErrorTextId(uint32_t kind) {
  switch (kind) {
    case 1: return kStartupErrorWindow;
    case 2: return kStartupErrorDevice;
    default: return kStartupErrorOther;
  }
}

bool BuildDataRoot(const char* executable_path, char* out) {
  char candidate[kPathCapacity] = "disc";
  if (executable_path != nullptr && *executable_path != '\0') {
    const char* cut = std::strrchr(executable_path, '/');
    const int folder_length = cut == nullptr ? 0 : static_cast<int>(cut - executable_path);
    const int n = cut == nullptr ? std::snprintf(candidate, sizeof(candidate), "disc")
                                 : std::snprintf(candidate, sizeof(candidate), "%.*s/disc", folder_length,
                                                 executable_path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(candidate)) {
      *out = '\0';
      return false;
    }
  }
  const uint32_t length = host::os::GetFullPath(candidate, out, kPathCapacity);
  if (length == 0 || length >= kPathCapacity) {
    *out = '\0';
    return false;
  }
  return true;
}

EngineSchemeExtension::EngineSchemeExtension(const char16_t* title, void* instance) {
  window_title = title != nullptr ? title : u"";
  this->instance = instance;
  char executable[kPathCapacity] = {};
  const bool have_path = host::os::GetModulePath(executable, sizeof(executable)) != 0;
  BuildDataRoot(have_path ? executable : nullptr, data_root_);
}

void EngineSchemeExtension::set_data_root(const char* root) {
  std::snprintf(data_root_, sizeof(data_root_), "%s", root);
}

uint32_t EngineSchemeExtension::GetDisplayMode() {
  const GameSettings* settings = GetGameSettings();
  return settings != nullptr ? GetDisplayModeSetting(settings) : kNoDisplayMode;
}

void EngineSchemeExtension::ShowStartupError(uint32_t kind) { ShowStartupErrorBox(kind); }

int32_t EngineSchemeExtension::ShowStartupErrorBox(uint32_t kind) {
  const zk::MessageTables tables = CurrentMessageTables();
  const char16_t* caption = zk::FindMessageText(tables, kStartupErrorCaption);
  const char16_t* text = zk::FindMessageText(tables, StartupErrorTextId(kind));
  return host::ui::ShowMessageBox(nullptr, text, caption);
}

uint32_t EngineSchemeExtension::PlatformAccountId() {
  return host::client::IsRunning() ? static_cast<uint32_t>(host::client::UserId()) : 0u;
}

const char* EngineSchemeExtension::PrepareSaveDirectory() {
  if (save_prepared_) return save_directory_;
  save_prepared_ = true;
  // Paths stay native ('/' throughout). A path that does not fit gives no save folder
  // rather than a cut one.
  char base[kPathCapacity];
  if (host::os::ExpandEnvironment(save_base_, base, sizeof(base)) == 0) return save_directory_;
  char folder[kPathCapacity];
  const int n = std::snprintf(folder, sizeof(folder), "%s%u/", base, account_id_());
  if (n < 0 || static_cast<size_t>(n) >= sizeof(folder)) return save_directory_;
  const bool is_new = !host::os::IsDirectory(folder);
  if (!host::os::EnsureDirectoriesFor(folder)) return save_directory_;
  std::memcpy(save_directory_, folder, static_cast<size_t>(n) + 1);
  if (!is_new) return save_directory_;
  // The first run that makes an account's folder moves the account-less saves over. With
  // account id 0 that folder is the new one itself: nothing to move.
  char old_folder[kPathCapacity];
  const int m = std::snprintf(old_folder, sizeof(old_folder), "%s0/", base);
  if (m < 0 || static_cast<size_t>(m) >= sizeof(old_folder) || std::strcmp(old_folder, folder) == 0)
    return save_directory_;
  for (const char* file : {system::kSaveFileName, kSettingsFileName}) {
    char from[260], to[260];
    const int a = std::snprintf(from, sizeof(from), "%s%s", old_folder, file);
    const int b = std::snprintf(to, sizeof(to), "%s%s", folder, file);
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= sizeof(from) || static_cast<size_t>(b) >= sizeof(to)) continue;
    host::os::MoveFileNoReplace(from, to);  // a missing file is simply not moved
  }
  host::os::RemoveEmptyDirectory(old_folder);  // a folder that still holds files stays
  return save_directory_;
}

const char* GetSaveDirectory(zk::EngineScheme* scheme) {
  auto* extension = scheme == nullptr ? nullptr : dynamic_cast<EngineSchemeExtension*>(scheme->extension());
  return extension != nullptr ? extension->PrepareSaveDirectory() : "";
}

}  // namespace app
