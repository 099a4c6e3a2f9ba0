#pragma once
// Factory, adapters and outputs. Adapters and their outputs come from the list that
// testing::SetAdapters installs; by default one adapter "CPU reference device" with
// vendor 0 and one 1920x1080 output at 60 Hz.
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/object.h"
#include "host/gpu/types.h"

namespace host::gpu {

struct OutputConfig {
  std::u16string name = u"Reference output";
  std::vector<ModeDesc> modes;  // any order; duplicates allowed, as real lists have them
};

struct AdapterConfig {
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  std::u16string description = u"CPU reference device";
  std::vector<OutputConfig> outputs;
};

struct AdapterDesc {
  uint32_t vendor_id;
  uint32_t device_id;
  char16_t description[128];
};

struct OutputDesc {
  char16_t name[32];
};

class Output final : public Object {
 public:
  explicit Output(OutputConfig config) : Object(ObjectKind::kOutput), config_(std::move(config)) {}
  void GetDesc(OutputDesc* out) const;
  // Count-then-fill: with `modes` null, *count receives the number of modes of `format`;
  // otherwise up to *count modes are written and *count becomes the number written.
  // Answers kOk, or kMoreData when the given capacity was too small.
  Result GetDisplayModeList(Format format, uint32_t flags, uint32_t* count, ModeDesc* modes) const;
  // The mode closest to `wanted`: equal size first, then nearest size and refresh rate;
  // zero fields of `wanted` match anything. kNotFound when the output has no modes.
  Result FindClosestMatchingMode(const ModeDesc& wanted, ModeDesc* closest) const;

 private:
  OutputConfig config_;
};

class Adapter final : public Object {
 public:
  explicit Adapter(AdapterConfig config) : Object(ObjectKind::kAdapter), config_(std::move(config)) {}
  void GetDesc(AdapterDesc* out) const;
  // kNotFound past the last output.
  Result EnumOutputs(uint32_t index, Output** out) const;

 private:
  AdapterConfig config_;
};

class Device;
class SwapChain;
struct SwapChainDesc;

class Factory final : public Object {
 public:
  Factory();
  // kNotFound past the last adapter.
  Result EnumAdapters(uint32_t index, Adapter** out) const;
  // Recorded only: the window layer owns the keyboard shortcuts.
  Result MakeWindowAssociation(void* window, uint32_t flags);
  uint32_t window_association_flags() const { return association_flags_; }
  // kInvalidArg for a description the swap chain cannot have: no window, 0 or more than
  // 16 buffers, no render-target usage, a format that is no display format.
  Result CreateSwapChain(Device* device, const SwapChainDesc& desc, SwapChain** out);

 private:
  std::vector<AdapterConfig> adapters_;
  uint32_t association_flags_ = 0;
};

Result CreateFactory(Factory** out);

}  // namespace host::gpu
