#include "host/gpu/factory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/gpu/testing_state.h"

namespace host::gpu {
namespace {

std::vector<AdapterConfig> ConfiguredAdapters() {
  TestingState& t = Testing();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.adapters_set) return t.adapters;
  AdapterConfig a;
  OutputConfig o;
  o.modes.push_back({1920, 1080, 60, 1, Format::kR8G8B8A8Unorm});
  a.outputs.push_back(o);
  return {a};
}

template <size_t N>
void CopyName(const std::u16string& from, char16_t (&to)[N]) {
  size_t n = std::min(from.size(), N - 1);
  std::copy_n(from.begin(), n, to);
  to[n] = 0;
}

}  // namespace

void Output::GetDesc(OutputDesc* out) const { CopyName(config_.name, out->name); }

Result Output::GetDisplayModeList(Format format, uint32_t, uint32_t* count, ModeDesc* modes) const {
  if (!count) return kInvalidArg;
  uint32_t n = 0;
  for (const ModeDesc& m : config_.modes) {
    if (m.format != format) continue;
    if (modes) {
      if (n == *count) return kMoreData;
      modes[n] = m;
    }
    ++n;
  }
  *count = n;
  return kOk;
}

Result Output::FindClosestMatchingMode(const ModeDesc& wanted, ModeDesc* closest) const {
  if (!closest) return kInvalidArg;
  if (config_.modes.empty()) return kNotFound;
  auto cost = [&](const ModeDesc& m) {
    double c = 0;
    if (wanted.width) c += std::abs(static_cast<double>(m.width) - wanted.width) * 1e6;
    if (wanted.height) c += std::abs(static_cast<double>(m.height) - wanted.height) * 1e6;
    if (wanted.refresh_numerator && wanted.refresh_denominator && m.refresh_denominator) {
      double want = static_cast<double>(wanted.refresh_numerator) / wanted.refresh_denominator;
      double have = static_cast<double>(m.refresh_numerator) / m.refresh_denominator;
      c += std::abs(want - have);
    }
    if (wanted.format != Format::kUnknown && m.format != wanted.format) c += 1e15;
    return c;
  };
  const ModeDesc* best = &config_.modes[0];
  for (const ModeDesc& m : config_.modes) {
    if (cost(m) < cost(*best)) best = &m;
  }
  *closest = *best;
  return kOk;
}

void Adapter::GetDesc(AdapterDesc* out) const {
  out->vendor_id = config_.vendor_id;
  out->device_id = config_.device_id;
  CopyName(config_.description, out->description);
}

Result Adapter::EnumOutputs(uint32_t index, Output** out) const {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (index >= config_.outputs.size()) return kNotFound;
  *out = new Output(config_.outputs[index]);
  return kOk;
}

Factory::Factory() : Object(ObjectKind::kFactory), adapters_(ConfiguredAdapters()) {}

Result Factory::EnumAdapters(uint32_t index, Adapter** out) const {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (Result r = TakeInjectedFault(Call::kEnumAdapters); r != kOk) return r;
  if (index >= adapters_.size()) return kNotFound;
  *out = new Adapter(adapters_[index]);
  return kOk;
}

Result Factory::MakeWindowAssociation(void*, uint32_t flags) {
  association_flags_ = flags;
  return kOk;
}

Result CreateFactory(Factory** out) {
  if (!out) return kInvalidArg;
  *out = nullptr;
  if (Result r = TakeInjectedFault(Call::kCreateFactory); r != kOk) return r;
  *out = new Factory;
  return kOk;
}

}  // namespace host::gpu
