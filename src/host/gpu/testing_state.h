#pragma once
// Process-wide switches and records shared by the device and its test seam.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/gpu/capture.h"
#include "host/gpu/diagnostics.h"
#include "host/gpu/factory.h"
#include "host/gpu/object.h"

namespace host::gpu {

struct TestingState {
  // The diagnostics record keeps the latest kKeptDiagnostics entries (our own bound: a
  // running game that repeats one faulty draw every frame would otherwise grow it without
  // end; tests read a handful after a clear) and, exactly, the rules seen since the last
  // clear.
  static constexpr size_t kKeptDiagnostics = 256;
  std::mutex mutex;  // guards the diagnostics and the adapter list
  std::deque<Diagnostic> diagnostics;
  uint64_t rules_seen = 0;  // bit per Rule
  std::atomic<Result> faults[static_cast<uint32_t>(Call::kCount)] = {};
  std::atomic<int64_t> query_latency_us{0};
  std::atomic<uint32_t> row_pitch_alignment{0};
  std::atomic<int64_t> draw_cost_ns{0};
  std::atomic<int64_t> dispatch_cost_ns{0};
  std::atomic<int64_t> batch_cost_ns{0};
  std::vector<LiveObject> last_release_report;
  std::atomic<bool> capture{false};
  std::atomic<bool> capture_constants{false};
  // Compute kernels by program container id, guarded by `mutex`; `kernels_set` skips the
  // look-up while none is registered.
  std::map<uint32_t, std::function<void(const KernelViews&)>> kernels;
  std::atomic<bool> kernels_set{false};
  bool adapters_set = false;
  std::vector<AdapterConfig> adapters;
};

TestingState& Testing();

}  // namespace host::gpu
