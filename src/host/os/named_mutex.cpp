#include "host/os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/os/text.h"

namespace host::os {
namespace {

constexpr std::u16string_view kGlobalPrefix = u"Global\\";
constexpr size_t kMaxFileName = 240;

std::string GlobalFolder() {
  const char* dir = std::getenv("HOST_MUTEX_DIR");
  return dir && *dir ? dir : "/tmp/host-mutex";
}

bool EnsureFolder(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
  // Shared between users like /tmp: anyone may add a lock, only its owner removes it.
  chmod(dir.c_str(), 01777);
  return true;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

std::string NamedMutexPath(std::u16string_view name) {
  std::string dir;
  if (name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix) {
    name.remove_prefix(kGlobalPrefix.size());
    dir = GlobalFolder();
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    dir = runtime && *runtime ? runtime : GlobalFolder();
  }
  if (name.empty()) return {};
  // Separators, '%' and a leading '.' are escaped so every name is one plain file.
  std::string file;
  for (char c : Utf16ToUtf8(name)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == '%' || u < 0x20 || (file.empty() && c == '.')) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", u);
      file += hex;
    } else {
      file += c;
    }
  }
  if (file.size() > kMaxFileName) return {};
  return dir + "/" + file + ".lock";
}

bool NamedMutex::Exists(std::u16string_view name) {
  const std::string path = NamedMutexPath(name);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    held = errno == EWOULDBLOCK;
  } else {
    flock(fd, LOCK_UN);
  }
  close(fd);
  return held;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(std::u16string_view name, bool own, bool* already_existed) {
  if (already_existed) *already_existed = false;
  const bool global = name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix;
  const std::string path = NamedMutexPath(name);
  if (path.empty()) return nullptr;
  if (global && !EnsureFolder(GlobalFolder())) return nullptr;
  const int fd = OpenLockFile(path);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (!own) flock(fd, LOCK_UN);
    return std::unique_ptr<NamedMutex>(new NamedMutex(fd, path, own));
  }
  if (errno != EWOULDBLOCK) {
    close(fd);
    return nullptr;
  }
  if (already_existed) *already_existed = true;
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd, path, false));
}

void NamedMutex::Release() {
  if (!owned_) return;
  flock(fd_, LOCK_UN);
  owned_ = false;
}

NamedMutex::~NamedMutex() {
  Release();
  close(fd_);
}

}  // namespace host::os
