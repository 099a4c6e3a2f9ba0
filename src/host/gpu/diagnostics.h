#pragma once
// Diagnostics raised by the validation rules, and the fault-injection switches that
// tests set through testing.h. Process-wide: every device and context reports here.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gpu/types.h"

namespace host::gpu {

// One value per validation rule; creation rules also fail with kInvalidArg.
enum class Rule : uint32_t {
  kConstantBufferSize, kImmutableInitialData, kInitialDataPitch, kDynamicUsage, kStagingUsage,
  kBindFlags, kTypelessView, kDepthFormat, kMultisample, kStructuredBuffer, kRawView,
  kIndirectArgs, kTextureLimits, kCubeView, kViewRange, kBadFormat, kStateDesc,
  kTooManyStates, kInputLayout, kUpdateSubresource, kMapType, kUnmap, kCopyResource,
  kCopyRegion, kCopyStructureCount, kClear, kDraw, kDispatch, kHazard, kQuery,
  kConcurrentContextUse, kDeviceRemoved, kInjectedFault,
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
  kCreateState, kCreateInputLayout, kCreateShader, kCreateQuery, kMap, kGetData, kCount,
};
// Answers the armed code for `call` and disarms it, or kOk when none is armed.
Result TakeInjectedFault(Call call);

}  // namespace host::gpu
