#pragma once
// The platform part of the game's scheme: the data root beside the executable, the
// display mode and window icon, the start-up error box, and the save folder, prepared
// once per run (moving the saved game and the settings over from the account-less
// folder the first time an account's folder is made).
#include <cstdint>

#include "app_shell/language.h"
#include "engine/core/engine_scheme.h"

namespace app {

inline constexpr char16_t kProductTitle[] = u"ZARNOVA VELDRAKE";
inline constexpr char kSaveFolderBase[] = "%USERPROFILE%/AppData/Local/QUARLEN Entertainment/ZARNOVA VELDRAKE/Saved/SaveGames/";
inline constexpr uint32_t kPathCapacity = 256;

// Message ids of the start-up error box: the caption and the texts of kinds 1, 2 and
// every other kind.
inline constexpr uint32_t kStartupErrorCaption = 0x957F9703u;
inline constexpr uint32_t kStartupErrorWindow = 0xD89EE26Cu;
inline constexpr uint32_t kStartupErrorDevice = 0x1F268CFBu;
inline constexpr uint32_t kStartupErrorOther = 0x2E85B41Du;
uint32_t StartupErrorTextId(uint32_t kind);

// "<folder of executable_path>/disc" made absolute into `out` (kPathCapacity bytes); with
// no executable path (null or empty), "disc" under the working directory. False, with
// `out` empty, when the result does not fit.
bool BuildDataRoot(const char* executable_path, char* out);

class EngineSchemeExtension : public zk::EngineScheme::ExtensionForPlatform {
 public:
  // The data root from the running executable's path; no window icon resource exists on
  // this platform, so the icon is null.
  EngineSchemeExtension(const char16_t* title, void* instance);

  uint32_t GetDisplayMode() override;
  void ShowStartupError(uint32_t kind) override;
  const void* GetIcon() override { return icon_; }
  // The message box's answer.
  int32_t ShowStartupErrorBox(uint32_t kind);

  // Expands, creates and migrates the save folder on the first call; later calls answer
  // the same text. Empty (no save folder, so saving reports failure) when the expanded
  // path does not fit kPathCapacity bytes or the folder cannot be made.
  const char* PrepareSaveDirectory();

  const char* data_root() const { return data_root_; }
  const char* save_directory() const { return save_directory_; }
  uint32_t language_override() const { return language_override_; }
  uint32_t variant_override() const { return variant_override_; }

  // Where the account id comes from: the platform client's signed-in user, 0 without a
  // running client. Tests replace it.
  using AccountIdSource = uint32_t (*)();
  void set_account_id_source(AccountIdSource source) { account_id_ = source; }
  // The folder the per-account folders lie in (environment variables expanded when the
  // folder is prepared). Tests point it elsewhere.
  void set_save_base(const char* base) { save_base_ = base; }
  void set_data_root(const char* root);

 private:
  static uint32_t PlatformAccountId();

  char data_root_[kPathCapacity] = {};
  char save_directory_[kPathCapacity] = {};
  bool save_prepared_ = false;
  uint32_t language_override_ = kNoLanguageOverride;
  uint32_t variant_override_ = kNoVariantOverride;
  const void* icon_ = nullptr;
  AccountIdSource account_id_ = &PlatformAccountId;
  const char* save_base_ = kSaveFolderBase;
};

// The scheme's extension's save folder (prepared on the first call); "" without one.
const char* GetSaveDirectory(zk::EngineScheme* scheme);

}  // namespace app
