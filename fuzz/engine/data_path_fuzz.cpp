// Data paths from random folder ids and names: the path built fits its buffer (or is
// refused with the buffer emptied), names the folder's table entry and the name, and
// resolution through the engine's allocator gives the same relative path.
#include <cstring>
#include <memory>
#include <string>

#include "engine/assets/data_path.h"
#include "runtime/memory/linear_allocator.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t folder = c.Byte() % 64;
  const size_t capacity = 1 + c.Word() % 300;
  const std::string rest(reinterpret_cast<const char*>(c.rest()), c.rest_size());
  const size_t split = rest.find('\0');
  const std::string name = rest.substr(0, split);
  const bool with_extension = split != std::string::npos;
  const std::string extension = with_extension ? rest.substr(split + 1) : std::string();
  if (extension.find('\0') != std::string::npos) return 0;

  std::string expected = folder < zk::kAssetFolderCount ? std::string(zk::AssetFolder[folder]) + "/" : "";
  const size_t name_at = expected.size();
  expected += name;
  if (with_extension) expected += "." + extension;

  std::unique_ptr<char[]> out(new char[capacity]);  // exactly the capacity
  char* name_start = nullptr;
  const bool ok = zk::BuildDataPath(out.get(), capacity, folder, name.c_str(),
                                    with_extension ? extension.c_str() : nullptr, &name_start);
  FUZZ_CHECK(ok == (expected.size() < capacity));
  if (ok) {
    FUZZ_CHECK(expected == out.get() && name_start == out.get() + name_at);
  } else {
    FUZZ_CHECK(out[0] == '\0');
  }

  // Without an asset manager, resolution is the plain relative path in 256 bytes.
  qor::memory::LinearAllocator allocator;
  const char* resolved = zk::ResolveDataPath(folder, name.c_str(), &allocator);
  std::string plain = expected.substr(0, name_at + name.size());
  FUZZ_CHECK((resolved != nullptr) == (plain.size() < 256));
  if (resolved != nullptr) FUZZ_CHECK(plain == resolved);
  return 0;
}
