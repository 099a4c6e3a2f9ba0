#include "host/gpu/testing.h"

#include <algorithm>
#include <mutex>

#include "host/gpu/device_state.h"
#include "host/gpu/testing_state.h"

namespace host::gpu::testing {

void SetAdapters(std::vector<AdapterConfig> adapters) {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.adapters_set = !adapters.empty();
  t.adapters = std::move(adapters);
}

void FailNext(Call call, Result code) { Testing().faults[static_cast<uint32_t>(call)].store(code); }

void SimulateDeviceRemoved(Device* device, Result code) { device->state()->removed.store(code); }

void SetQueryLatencyUs(int64_t us) { Testing().query_latency_us.store(us); }

void SetGpuCost(int64_t per_draw_ns, int64_t per_dispatch_ns, int64_t per_batch_ns) {
  Testing().draw_cost_ns.store(per_draw_ns);
  Testing().dispatch_cost_ns.store(per_dispatch_ns);
  Testing().batch_cost_ns.store(per_batch_ns);
}

void SetRowPitchAlignment(uint32_t bytes) { Testing().row_pitch_alignment.store(bytes); }

void SetCapture(bool on) { Testing().capture.store(on); }
void SetCaptureConstants(bool on) { Testing().capture_constants.store(on); }

std::vector<Diagnostic> Diagnostics() {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  return std::vector<Diagnostic>(t.diagnostics.begin(), t.diagnostics.end());
}

void ClearDiagnostics() {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.diagnostics.clear();
  t.rules_seen = 0;
}

bool HasDiagnostic(Rule rule) {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  return (t.rules_seen >> static_cast<uint32_t>(rule) & 1) != 0;
}

std::vector<uint8_t> ReadSubresource(const Resource* resource, uint32_t sub) {
  if (!resource || sub >= resource->subresource_count()) return {};
  return resource->subresource(sub).bytes;
}

std::vector<LiveObject> LastReleaseReport() {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.last_release_report;
}

void SetComputeKernel(uint32_t program_id, std::function<void(const KernelViews&)> kernel) {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (kernel) {
    t.kernels[program_id] = std::move(kernel);
  } else {
    t.kernels.erase(program_id);
  }
  t.kernels_set.store(!t.kernels.empty());
}

void Reset() {
  {
    TestingState& t = Testing();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.kernels.clear();
    t.kernels_set.store(false);
  }
  SetAdapters({});
  for (auto& f : Testing().faults) f.store(kOk);
  SetQueryLatencyUs(0);
  SetGpuCost(0, 0);
  SetRowPitchAlignment(0);
  SetCapture(false);
  SetCaptureConstants(false);
  ClearDiagnostics();
}

}  // namespace host::gpu::testing
