#pragma once
// Diagnostics raised by the validation rules, and the fault-injection switches that
// tests set through testing.h. Process-wide: every device and context reports here.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/types.h"

namespace host::gpu {

// One value per validation rule. Creation rules fail the creation with kInvalidArg;
// use-time rules drop the call (draws and dispatches are logged as dropped).
//   ConstantBufferSize    constant buffers are multiples of 16 bytes up to 65536, no other binding
//   ImmutableInitialData  immutable resources need data for every subresource, no CPU access
//   InitialDataPitch      initial rows and slices no shorter than the format's
//   DynamicUsage          dynamic needs CPU write only and no render, depth or unordered binding
//   StagingUsage          staging takes CPU access and no binding
//   BindFlags             a view or binding needs the resource's matching bind flag
//   TypelessView          views name a typed member of the resource's family
//   DepthFormat           depth formats only through depth bindings; shaders read the twins
//   Multisample           counts 1/2/4/8, quality 0 or the standard pattern, one mip, no UAV
//   StructuredBuffer      stride divides the size; append/counter views on structured buffers only
//   RawView               raw views need the raw-views flag and R32_TYPELESS
//   IndirectArgs          draw-indirect flag, 4-byte-aligned offsets, arguments inside the buffer
//   TextureLimits         16384 (1-D/2-D), 2048 (array, volume), 15 mips, the mip chain
//   CubeView              cube flag, square, six slices per cube
//   ViewRange             view mips, slices and elements inside the resource
//   Map/Unmap             map types against usage; unmapping what is mapped
//   Copy*                 same kind and size, one format family, destination not immutable
//   UpdateSubresource     not on dynamic, immutable, depth or multisample; pitch 0 repeats rows
//   Draw/Dispatch         shaders, topology, index range, layout slots, group counts
//   Hazard                outputs unbind shader views of the same subresource
//   TooManyStates         4096 unique state objects per kind (kTooManyStateObjects)
enum class Rule : uint32_t {
  kConstantBufferSize, kImmutableInitialData, kInitialDataPitch, kDynamicUsage, kStagingUsage,
  kBindFlags, kTypelessView, kDepthFormat, kMultisample, kStructuredBuffer, kRawView,
  kIndirectArgs, kTextureLimits, kCubeView, kViewRange, kBadFormat, kStateDesc,
  kTooManyStates, kInputLayout, kUpdateSubresource, kMapType, kUnmap, kCopyResource,
  kCopyRegion, kCopyStructureCount, kClear, kDraw, kDispatch, kHazard, kQuery,
  kConcurrentContextUse, kDeviceRemoved, kInjectedFault, kBinding,
};
const char* RuleName(Rule rule);

struct Diagnostic {
  Rule rule;
  std::string message;
};

// Records a diagnostic (thread-safe).
void Diagnose(Rule rule, std::string message);

// Device calls that a test can make fail once with a chosen code.
enum class Call : uint32_t {
  kCreateFactory, kEnumAdapters, kCreateDevice, kCreateBuffer, kCreateTexture, kCreateView,
  kCreateState, kCreateInputLayout, kCreateShader, kCreateQuery, kMap, kGetData, kCreateSwapChain,
  kPresent, kResizeBuffers, kCount,
};
// Answers the armed code for `call` and disarms it, or kOk when none is armed.
Result TakeInjectedFault(Call call);

}  // namespace host::gpu
