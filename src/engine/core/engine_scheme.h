#pragma once
// The application's start-up parameters, read by the engine object through virtual
// operations, with the platform part (window title, instance, icon, display mode,
// start-up error report).
#include <cstdint>
#include <string>

#include "engine/objects/engine_class.h"
#include "engine/core/engine_heaps.h"

namespace zk {

struct ViewDescriptor {
  uint32_t flags;  // bits 0-3 view mode; bit 4 leaves the view out of the default masks
  float width_fraction;
  float height_fraction;  // 0 or less: the full screen size
};
static_assert(sizeof(ViewDescriptor) == 12);

class EngineScheme : public EngineClass {
 public:
  class ExtensionForPlatform {
   public:
    static constexpr uint32_t kNoDisplayMode = 3;
    virtual ~ExtensionForPlatform() = default;
    virtual uint32_t GetDisplayMode() { return kNoDisplayMode; }
    // Message box for an error kind 0-2.
    virtual void ShowStartupError(uint32_t kind) { (void)kind; }
    virtual const void* GetIcon() { return nullptr; }

    int32_t show_command = 0;
    std::u16string window_title;
    void* instance = nullptr;
  };

  static const TypeTag kTypeTag;
  explicit EngineScheme(ExtensionForPlatform* extension) : extension_(extension) {}
  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag; }

  virtual uint32_t GetHeapCount() { return 0; }
  virtual const HeapTableEntry* GetHeapTable() { return nullptr; }
  virtual uint32_t GetViewCount() { return 0; }
  virtual const ViewDescriptor* GetViewTable() { return nullptr; }
  virtual const char* GetDataRoot() { return ""; }
  // default is the game's answer: 32 asset loaders, 4 file-system loaders, 8 extra binds.
  virtual void GetLoaderCounts(uint32_t* asset_loaders, uint32_t* fs_loaders, uint32_t* fs_extra_binds) {
    *asset_loaders = 32;
    *fs_loaders = 4;
    *fs_extra_binds = 8;
  }
  virtual uint32_t GetMovieSlotCount() { return 0; }
  virtual float GetFrameRateCap() { return 60.0f; }
  virtual float GetBaseFrameRate() { return 60.0f; }
  virtual const void* GetShaderArchive(uint32_t which, uint64_t* size) {
    (void)which;
    if (size) *size = 0;
    return nullptr;
  }
  virtual const void* GetRendererResourceArchive() { return nullptr; }
  // The byte size of that image (0 without one); the renderer reads no byte past it.
  virtual uint64_t GetRendererResourceArchiveSize() { return 0; }
  virtual void GetClientSize(uint32_t* width, uint32_t* height) {
    *width = 1280;
    *height = 720;
  }
  // A 0 takes that of the main view.
  // default is the game's answer: 0 and 0, so the game renders at the main view's size.
  virtual void GetRenderSize(uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
  }
  virtual uint32_t GetPostProcessMotionCount() { return 0; }

  ExtensionForPlatform* extension() const { return extension_; }

 private:
  ExtensionForPlatform* extension_;
};

}  // namespace zk
