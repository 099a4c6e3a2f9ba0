// Data-path resolution from random strings: a resolved path is the root followed by a
// relative path that never climbs above it, and it always fits the caller's buffer.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/io/asset_path.h"
#include "support/fuzz_check.h"

namespace {

// True when `rest` names something below its root: not absolute, no drive or scheme
// (':'), and no ".." segment.
bool StaysBelow(std::string_view rest) {
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) return false;
  if (rest.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    if (rest.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void CheckResolved(bool ok, const char* out, size_t capacity, std::string_view root) {
  if (!ok) {
    FUZZ_CHECK(out[0] == '\0');
    return;
  }
  const size_t length = strnlen(out, capacity);
  FUZZ_CHECK(length < capacity);
  const std::string_view resolved(out, length);
  FUZZ_CHECK(resolved.substr(0, root.size()) == root);
  FUZZ_CHECK(StaysBelow(resolved.substr(root.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const size_t capacity = 1 + c.Word() % 300;
  // The rest is "root\0path": the root as a caller gives it, the path from a data file.
  const std::string text(reinterpret_cast<const char*>(c.rest()), c.rest_size());
  const size_t split = text.find('\0');
  std::string root = split == std::string::npos ? std::string() : text.substr(0, split);
  const std::string path = split == std::string::npos ? text : text.substr(split + 1);
  if (path.find('\0') != std::string::npos) return 0;  // C strings end at the first NUL

  // Exactly `capacity` bytes, so a write past the end is caught.
  std::unique_ptr<char[]> out(new char[capacity]);
  // Roots are folders: the engine's own end with a separator.
  if (root.empty() || root.back() != '/') root += '/';
  CheckResolved(qor::io::ResolveAssetPath(out.get(), capacity, path.c_str(), root.c_str()), out.get(), capacity,
                root);

  // Through the asset root, which normalises separators and adds the final '/'.
  if (qor::io::SetAssetRoot(root.c_str())) {
    char current[qor::io::kMaxPath];
    FUZZ_CHECK(qor::io::GetAssetRoot(current, sizeof current));
    FUZZ_CHECK(std::strlen(current) < qor::io::kMaxPath && current[0] != '\0' &&
               current[std::strlen(current) - 1] == '/' && std::strchr(current, '\\') == nullptr);
    CheckResolved(qor::io::ResolveAssetPath(out.get(), capacity, path.c_str()), out.get(), capacity, current);
    if (!qor::io::IsAbsolutePath(path.c_str())) {
      CheckResolved(qor::io::ResolveEnginePath(out.get(), capacity, path.c_str()), out.get(), capacity, current);
    } else if (qor::io::ResolveEnginePath(out.get(), capacity, path.c_str())) {
      FUZZ_CHECK(std::strlen(out.get()) < capacity && path == out.get());
    }
  }
  qor::io::SetAssetRoot(nullptr);
  return 0;
}
