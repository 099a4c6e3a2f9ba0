// Run-length streams against a plain decoder written from the format's rule: the
// output, its size and the refusals must agree, into a caller's buffer or a new one.
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/archive/run_length.h"
#include "support/fuzz_check.h"

namespace {

// b b c stands for c + 1 copies of b; false for a pair without its count byte.
bool Reference(const uint8_t* s, size_t n, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < n;) {
    if (i + 1 < n && s[i + 1] == s[i]) {
      if (i + 2 >= n) return false;
      out->insert(out->end(), size_t{s[i + 2]} + 1, s[i]);
      i += 3;
    } else {
      out->push_back(s[i++]);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t slack = c.Word() % 600;
  const bool own_buffer = (slack & 1) != 0;
  const size_t n = c.rest_size();
  fuzz::ExactCopy source(c.rest(), n);

  std::vector<uint8_t> expected;
  const bool valid = Reference(source.get(), n, &expected);
  // A capacity around the decoded size: too small by up to 300 bytes, or larger.
  const int64_t wanted = static_cast<int64_t>(expected.size()) + static_cast<int64_t>(slack) - 300;
  uint64_t capacity = wanted < 0 ? 0 : static_cast<uint64_t>(wanted);
  const uint64_t asked = capacity;
  std::unique_ptr<uint8_t[]> buffer(own_buffer ? new uint8_t[capacity == 0 ? 1 : capacity] : nullptr);

  uint8_t* out = qor::io::DecodeRunLength(source.get(), n, buffer.get(), &capacity, nullptr);
  const bool fits = valid && expected.size() <= asked;
  FUZZ_CHECK((out != nullptr) == fits);
  if (out == nullptr) {
    FUZZ_CHECK(capacity == 0);
    return 0;
  }
  if (own_buffer) FUZZ_CHECK(out == buffer.get());
  FUZZ_CHECK(capacity == expected.size());
  FUZZ_CHECK(expected.empty() || std::memcmp(out, expected.data(), expected.size()) == 0);
  if (!own_buffer) qor::memory::FreeTo(nullptr, out);
  return 0;
}
