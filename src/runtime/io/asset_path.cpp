#include "runtime/io/asset_path.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace qor::io {

namespace {

constexpr std::string_view kAssetsPrefix = "assets:/";

struct Root {
  std::mutex mutex;
  char path[kMaxPath] = {};
};

Root& TheRoot() {
  static Root root;
  return root;
}

bool HasParentSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool Join(char* out, size_t capacity, std::string_view a, std::string_view b) {
  if (a.size() + b.size() >= capacity) {
    out[0] = '\0';
    return false;
  }
  if (!a.empty()) std::memcpy(out, a.data(), a.size());
  if (!b.empty()) std::memcpy(out + a.size(), b.data(), b.size());
  out[a.size() + b.size()] = '\0';
  return true;
}

}  // namespace

bool SetAssetRoot(const char* path) {
  Root& root = TheRoot();
  char copy[kMaxPath] = {};
  if (path != nullptr && *path != '\0') {
    const size_t n = std::strlen(path);
    const bool needs_slash = path[n - 1] != '/' && path[n - 1] != '\\';
    if (n + (needs_slash ? 1 : 0) >= kMaxPath) return false;
    for (size_t i = 0; i < n; ++i) copy[i] = path[i] == '\\' ? '/' : path[i];
    if (needs_slash) copy[n] = '/';
  }
  std::lock_guard<std::mutex> lock(root.mutex);
  std::memcpy(root.path, copy, sizeof(copy));
  return true;
}

bool GetAssetRoot(char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return false;
  Root& root = TheRoot();
  std::lock_guard<std::mutex> lock(root.mutex);
  return Join(out, capacity, root.path, {});
}

bool ResolveAssetPath(char* out, size_t capacity, const char* path, const char* root) {
  if (out == nullptr || capacity == 0) return false;
  out[0] = '\0';
  if (path == nullptr) return false;
  std::string_view rest(path);
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.substr(0, kAssetsPrefix.size()) == kAssetsPrefix) rest.remove_prefix(kAssetsPrefix.size());
  if ((!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) ||
      rest.find(':') != std::string_view::npos || HasParentSegment(rest)) {
    return false;
  }
  if (root != nullptr) return Join(out, capacity, root, rest);
  char current[kMaxPath];
  GetAssetRoot(current, sizeof(current));
  return Join(out, capacity, current, rest);
}

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

bool ResolveEnginePath(char* out, size_t capacity, const char* path) {
  if (out == nullptr || capacity == 0) return false;
  if (!IsAbsolutePath(path)) return ResolveAssetPath(out, capacity, path);
  return Join(out, capacity, path, {});
}

}  // namespace qor::io
