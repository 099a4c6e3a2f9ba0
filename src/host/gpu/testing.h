#pragma once
// Test seam of the reference device. Link host_gpu_testing.
#include <cstdint>
#include <functional>
#include <vector>

#include "host/gpu/capture.h"
#include "host/gpu/context.h"
#include "host/gpu/device.h"
#include "host/gpu/diagnostics.h"
#include "host/gpu/factory.h"
#include "host/gpu/object.h"

namespace host::gpu::testing {

// Adapters that factories created from now on enumerate; an empty list restores the default.
void SetAdapters(std::vector<AdapterConfig> adapters);
// The next call of that kind fails with `code` (once).
void FailNext(Call call, Result code);
// From now on the device answers `code` (kDeviceRemoved, kDeviceHung, kDeviceReset) from
// creation, Map and GetData, and the context drops work.
void SimulateDeviceRemoved(Device* device, Result code = kDeviceRemoved);
// Query data becomes ready this long (in performance-counter time) after End.
void SetQueryLatencyUs(int64_t us);
// Modelled GPU time: every performed draw or dispatch moves the context's timestamps on
// by this much (0 by default), so timing code sees chosen GPU times. A timed batch (the
// work between the first and a later timestamp inside one disjoint query) also costs
// `per_batch_ns` once, so a frame reports a chosen GPU time even without draws.
void SetGpuCost(int64_t per_draw_ns, int64_t per_dispatch_ns, int64_t per_batch_ns = 0);
// Textures created from now on pad their rows to a multiple of `bytes` (0 or 1: tight),
// as drivers do; Map then answers the padded pitch.
void SetRowPitchAlignment(uint32_t bytes);
// While on, contexts keep a record of their work for Context::TakeCapture.
void SetCapture(bool on);
// While on (and capturing), each draw and dispatch snapshot keeps the bytes of every bound
// constant buffer.
void SetCaptureConstants(bool on);

// Stands in for a GPU program: from now on every performed dispatch of the compute
// program with this container id calls `kernel` over the bound views' memory, on the
// dispatching thread. An empty function removes it; Reset removes all.
void SetComputeKernel(uint32_t program_id, std::function<void(const KernelViews&)> kernel);

// The diagnostics raised since the last clear, oldest first: the latest 256 of them.
std::vector<Diagnostic> Diagnostics();
void ClearDiagnostics();
// True when a diagnostic of `rule` was raised since the last clear.
bool HasDiagnostic(Rule rule);

// A copy of one subresource's bytes (every sample of a multisample texture).
std::vector<uint8_t> ReadSubresource(const Resource* resource, uint32_t sub);
// Objects that were alive when the last device was released (factories, adapters and
// outputs not counted).
std::vector<LiveObject> LastReleaseReport();
using host::gpu::LiveDeviceObjects;

// Restores every switch above to its default and clears the records.
void Reset();

}  // namespace host::gpu::testing
