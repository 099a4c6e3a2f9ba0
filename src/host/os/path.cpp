#include "host/os/path.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host::os {

namespace {

// Copies `text` with a terminator; false when it does not fit.
bool CopyOut(std::string_view text, char* out, uint32_t capacity) {
  if (out == nullptr || text.size() >= capacity) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

}  // namespace

uint32_t GetModulePath(char* out, uint32_t capacity) {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer)) return 0;
  const std::string_view path(buffer, static_cast<size_t>(n));
  return CopyOut(path, out, capacity) ? static_cast<uint32_t>(path.size()) : 0;
}

uint32_t GetFullPath(const char* path, char* out, uint32_t capacity) {
  if (path == nullptr || *path == '\0') return 0;
  std::string joined;
  if (path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd)) == nullptr) return 0;
    joined = cwd;
    joined += '/';
  }
  joined += path;
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string_view part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty() || joined.back() == '/') result += '/';
  if (result.size() >= capacity || out == nullptr) return static_cast<uint32_t>(result.size() + 1);
  CopyOut(result, out, capacity);
  return static_cast<uint32_t>(result.size());
}

const char* UserProfileFolder() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool AnchorUserProfileFolder() {
  const char* in_use = UserProfileFolder();
  if (in_use == nullptr) return false;
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value == '/') continue;
    const bool used = value == in_use;
    char absolute[4096];
    const uint32_t n = GetFullPath(value, absolute, sizeof(absolute));
    const bool anchored = n != 0 && n < sizeof(absolute) && ::setenv(name, absolute, 1) == 0;
    // Only the folder in use must be anchored: the other one stays as it was if it cannot be.
    if (!anchored && used) return false;
  }
  return true;
}

uint32_t ExpandEnvironment(const char* text, char* out, uint32_t capacity) {
  if (text == nullptr) return 0;
  std::string result;
  const std::string_view in(text);
  size_t i = 0;
  while (i < in.size()) {
    const size_t close = in[i] == '%' ? in.find('%', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      result += in[i++];
      continue;
    }
    const std::string name(in.substr(i + 1, close - i - 1));
    const bool profile = name == "USERPROFILE";
    const char* value = profile ? UserProfileFolder() : name.empty() ? nullptr : std::getenv(name.c_str());
    if (value == nullptr && profile) return 0;
    if (value == nullptr) {
      // Unknown names stay as typed; the closing '%' may open the next name.
      result += in.substr(i, close - i);
      i = close;
      continue;
    }
    result += value;
    i = close + 1;
  }
  return CopyOut(result, out, capacity) ? static_cast<uint32_t>(result.size()) : 0;
}

bool PathExists(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0;
}

bool IsDirectory(const char* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureDirectoriesFor(const char* path) {
  if (path == nullptr) return false;
  const std::string_view p(path);
  const size_t last = p.rfind('/');
  if (last == std::string_view::npos || last == 0) return true;
  std::string prefix;
  for (size_t i = 0; i < last; ++i) {
    if (p[i] == '/' && i > 0 && p[i - 1] != '/') {
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    prefix += p[i];
  }
  if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return IsDirectory(prefix.c_str());
}

bool MoveFileNoReplace(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  return ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

bool RemoveEmptyDirectory(const char* path) { return path != nullptr && ::rmdir(path) == 0; }

std::string DirectoryOf(std::string_view path) {
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos) return ".";
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

}  // namespace host::os
