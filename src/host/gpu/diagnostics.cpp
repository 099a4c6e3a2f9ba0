#include "host/gpu/diagnostics.h"

#include <mutex>

#include "host/gpu/testing_state.h"

namespace host::gpu {

const char* RuleName(Rule rule) {
  static const char* const names[] = {
      "ConstantBufferSize", "ImmutableInitialData", "InitialDataPitch", "DynamicUsage",
      "StagingUsage", "BindFlags", "TypelessView", "DepthFormat", "Multisample",
      "StructuredBuffer", "RawView", "IndirectArgs", "TextureLimits", "CubeView", "ViewRange",
      "BadFormat", "StateDesc", "TooManyStates", "InputLayout", "UpdateSubresource", "MapType",
      "Unmap", "CopyResource", "CopyRegion", "CopyStructureCount", "Clear", "Draw", "Dispatch",
      "Hazard", "Query", "ConcurrentContextUse", "DeviceRemoved", "InjectedFault", "Binding"};
  return names[static_cast<uint32_t>(rule)];
}
static_assert(static_cast<uint32_t>(Rule::kBinding) < 64, "the rules seen are one bit each");

TestingState& Testing() {
  static TestingState* state = new TestingState;  // outlives static destructors
  return *state;
}

void Diagnose(Rule rule, std::string message) {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.rules_seen |= uint64_t{1} << static_cast<uint32_t>(rule);
  if (t.diagnostics.size() == TestingState::kKeptDiagnostics) t.diagnostics.pop_front();
  t.diagnostics.push_back({rule, std::move(message)});
}

Result TakeInjectedFault(Call call) {
  TestingState& t = Testing();
  auto& slot = t.faults[static_cast<uint32_t>(call)];
  if (slot.load(std::memory_order_relaxed) == kOk) return kOk;
  Result r = slot.exchange(kOk, std::memory_order_acq_rel);
  if (r != kOk) Diagnose(Rule::kInjectedFault, "injected failure");
  return r;
}

}  // namespace host::gpu
