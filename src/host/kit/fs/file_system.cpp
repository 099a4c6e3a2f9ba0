#include "host/kit/fs/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "host/kit/fs/detail.h"
#include "host/os/thread.h"

namespace host::kit::fs {

struct Binder {
  bool in_use = false;
};

struct Loader {
  bool in_use = false;
  int32_t status = kLoaderStopped;
  uint64_t read_unit = 1u << 20;
  // The running load.
  int32_t bind_slot = -1;  // pack or loose bind read from, -1 for a file opened here
  int fd = -1;
  bool own_fd = false;
  uint64_t file_offset = 0;
  uint64_t total = 0;
  uint64_t done = 0;
  uint8_t* buffer = nullptr;
  bool stop_requested = false;
  bool in_progress = false;  // a chunk is being read outside the lock
  bool queued = false;
};

namespace {

constexpr uint32_t kMaxPathLimit = 1024;

struct Bind {
  uint32_t generation = 0;
  int32_t status = kBindInvalid;
  bool in_use = false;
  bool is_pack = false;
  bool unbind_requested = false;
  bool queued = false;
  Binder* binder = nullptr;
  uint64_t sequence = 0;  // newest bind searched first
  int fd = -1;
  int64_t size = -1;
  uint32_t readers = 0;  // loads reading through fd
  PackTable table;
  char path[kMaxPathLimit + 1] = {};
};

enum class JobKind : uint8_t { kBind, kLoad };
struct Job {
  JobKind kind;
  uint32_t slot;
};

void* HeapAllocate(void*, uint64_t size, uint32_t alignment) {
  const size_t align = std::max<size_t>(alignment, alignof(std::max_align_t));
  const size_t rounded = (static_cast<size_t>(size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}
void HeapFree(void*, void* p) { std::free(p); }

struct State {
  std::mutex mutex;
  std::condition_variable work;      // the I/O thread waits for jobs
  std::condition_variable progress;  // waiters for a chunk read outside the lock
  bool initialized = false;
  bool stopping = false;
  Config config;
  AllocateFn allocate = HeapAllocate;
  FreeFn free = HeapFree;
  void* alloc_user = nullptr;
  ErrorFn error = nullptr;
  void* error_user = nullptr;
  bool manual_pump = false;

  Binder* binders = nullptr;
  Loader* loaders = nullptr;
  Bind* binds = nullptr;
  Job* ring = nullptr;
  uint32_t ring_capacity = 0;
  uint32_t ring_head = 0;
  uint32_t ring_count = 0;
  uint64_t next_sequence = 1;
  uint32_t next_bind_slot = 0;  // round robin keeps a removed status visible longest
  uint32_t open_files = 0;
  uint32_t binds_in_use = 0;
  uint32_t peak_binds = 0;
  uint32_t loaders_in_use = 0;

  std::string fail_name;
  uint32_t fail_times = 0;

  host::os::Thread* worker = nullptr;
};

// Never destroyed: a process may end (return from main, exit) while the I/O thread
// waits on `work`, and destroying a condition variable under a waiter never returns.
State& S() {
  static State& state = *new State;
  return state;
}

// Collects one error message under the lock; it is delivered after unlocking.
struct ErrorNote {
  char text[320] = {};
  bool set = false;
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    set = true;
  }
  void Deliver() const {
    if (!set) return;
    State& s = S();
    ErrorFn fn;
    void* user;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      fn = s.error;
      user = s.error_user;
    }
    if (fn != nullptr) fn(user, text);
  }
};

template <typename T>
T* NewArray(State& s, uint32_t count) {
  void* memory = s.allocate(s.alloc_user, static_cast<uint64_t>(count) * sizeof(T), alignof(T));
  if (memory == nullptr) return nullptr;
  T* items = static_cast<T*>(memory);
  for (uint32_t i = 0; i < count; ++i) new (&items[i]) T();
  return items;
}

template <typename T>
void DeleteArray(State& s, T*& items, uint32_t count) {
  if (items == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) items[i].~T();
  s.free(s.alloc_user, items);
  items = nullptr;
}

void Enqueue(State& s, JobKind kind, uint32_t slot) {
  // Each record has at most one job queued, so the ring cannot overflow.
  s.ring[(s.ring_head + s.ring_count) % s.ring_capacity] = Job{kind, slot};
  ++s.ring_count;
  s.work.notify_one();
}

bool PathFits(const State& s, const char* path) {
  return path != nullptr && *path != '\0' && std::strlen(path) <= s.config.max_path;
}

BindId MakeBindId(uint32_t slot, uint32_t generation) {
  return (generation & 0xFFFFu) << 16 | (slot + 1);
}

Bind* FindBind(State& s, BindId id) {
  if (!s.initialized || id == 0) return nullptr;
  const uint32_t slot = (id & 0xFFFFu) - 1;
  if (slot >= s.config.max_binds) return nullptr;
  Bind& b = s.binds[slot];
  if ((b.generation & 0xFFFFu) != id >> 16) return nullptr;
  return &b;
}

int32_t BindSlot(const State& s, const Bind* b) { return static_cast<int32_t>(b - s.binds); }

bool ValidBinder(const State& s, const Binder* binder) {
  if (!s.initialized || binder == nullptr) return false;
  if (binder < s.binders || binder >= s.binders + s.config.max_binders) return false;
  return binder->in_use;
}

bool ValidLoader(const State& s, const Loader* loader) {
  if (!s.initialized || loader == nullptr) return false;
  if (loader < s.loaders || loader >= s.loaders + s.config.max_loaders) return false;
  return loader->in_use;
}

void CloseBindFile(State& s, Bind& b) {
  if (b.fd >= 0) {
    ::close(b.fd);
    b.fd = -1;
    --s.open_files;
  }
  b.table.Clear();
}

void ReleaseBindRecord(State& s, Bind& b, int32_t final_status) {
  CloseBindFile(s, b);
  b.status = final_status;
  b.in_use = false;
  b.unbind_requested = false;
  b.binder = nullptr;
  --s.binds_in_use;
}

// Ends a load: drops the reader count of its bind and closes a file it opened.
void EndLoad(State& s, Loader& l, int32_t status) {
  if (l.bind_slot >= 0) {
    Bind& b = s.binds[l.bind_slot];
    if (b.readers > 0) --b.readers;
    l.bind_slot = -1;
  }
  if (l.own_fd && l.fd >= 0) {
    ::close(l.fd);
    --s.open_files;
  }
  l.fd = -1;
  l.own_fd = false;
  l.buffer = nullptr;
  l.stop_requested = false;
  l.status = status;
}

int OpenForRead(State& s, const char* path, ErrorNote* note) {
  if (s.open_files >= s.config.max_open_files) {
    note->Format("kit fs: open file limit %u reached for '%s'", s.config.max_open_files, path);
    return -1;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    note->Format("kit fs: cannot open '%s' (%s)", path, std::strerror(errno));
    return -1;
  }
  ++s.open_files;
  return fd;
}

bool ReadExact(int fd, uint8_t* out, uint64_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<uint64_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// Opens the bound file and, for a pack, reads and checks its table. Runs under
// the lock: binding is rare and small next to loads.
void RunBind(State& s, Bind& b, ErrorNote* note) {
  if (b.unbind_requested) {
    ReleaseBindRecord(s, b, kBindRemoved);
    return;
  }
  const int fd = OpenForRead(s, b.path, note);
  if (fd < 0) {
    b.status = kBindError;
    return;
  }
  b.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    note->Format("kit fs: '%s' is not a file", b.path);
    CloseBindFile(s, b);
    b.status = kBindError;
    return;
  }
  b.size = static_cast<int64_t>(st.st_size);
  if (!b.is_pack) {
    b.status = kBindComplete;
    return;
  }
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  uint8_t header[pack::kHeaderBytes];
  uint32_t count = 0;
  uint64_t table_offset = 0;
  bool ok = file_size >= sizeof(header) && ReadExact(fd, header, sizeof(header), 0) &&
            PackTable::ParseHeader(header, file_size, &count, &table_offset);
  if (ok && count > 0) {
    const uint64_t bytes = static_cast<uint64_t>(count) * pack::kEntryBytes;
    auto* table = static_cast<uint8_t*>(s.allocate(s.alloc_user, bytes, 8));
    ok = table != nullptr && ReadExact(fd, table, bytes, table_offset) &&
         b.table.Parse(table, count, file_size, s.allocate, s.free, s.alloc_user);
    if (table != nullptr) s.free(s.alloc_user, table);
  }
  if (!ok) {
    note->Format("kit fs: '%s' is not a valid pack", b.path);
    CloseBindFile(s, b);
    b.status = kBindError;
    return;
  }
  b.status = kBindComplete;
}

// Finishes an unbind once no load reads through the bind; false while one does.
bool RunUnbind(State& s, Bind& b) {
  if (b.readers > 0) return false;
  ReleaseBindRecord(s, b, kBindRemoved);
  return true;
}

// Runs the job at the head of the ring. Reading a load chunk drops the lock.
// Returns false when there was nothing to do.
bool RunOneStep(std::unique_lock<std::mutex>& lock, ErrorNote* note) {
  State& s = S();
  if (s.ring_count == 0) return false;
  const Job job = s.ring[s.ring_head];
  s.ring_head = (s.ring_head + 1) % s.ring_capacity;
  --s.ring_count;
  if (job.kind == JobKind::kBind) {
    Bind& b = s.binds[job.slot];
    b.queued = false;
    if (!b.in_use) return true;
    if (b.status == kBindBinding) {
      RunBind(s, b, note);
      // An unbind asked for while binding continues once the bind has ended.
      if (b.in_use && b.unbind_requested) {
        b.queued = true;
        Enqueue(s, JobKind::kBind, job.slot);
      }
    } else if (b.unbind_requested && !RunUnbind(s, b)) {
      b.queued = true;
      Enqueue(s, JobKind::kBind, job.slot);
    }
    return true;
  }
  Loader& l = s.loaders[job.slot];
  l.queued = false;
  if (!l.in_use || l.status != kLoaderLoading) return true;
  if (l.stop_requested) {
    EndLoad(s, l, kLoaderStopped);
    return true;
  }
  const uint64_t chunk = std::min<uint64_t>(l.read_unit, l.total - l.done);
  const int fd = l.fd;
  uint8_t* out = l.buffer + l.done;
  const uint64_t at = l.file_offset + l.done;
  l.in_progress = true;
  lock.unlock();
  const bool ok = chunk == 0 || ReadExact(fd, out, chunk, at);
  lock.lock();
  l.in_progress = false;
  s.progress.notify_all();
  if (!ok) {
    note->Format("kit fs: read error at offset %llu", static_cast<unsigned long long>(at));
    EndLoad(s, l, kLoaderError);
    return true;
  }
  l.done += chunk;
  if (l.stop_requested) {
    EndLoad(s, l, kLoaderStopped);
  } else if (l.done >= l.total) {
    EndLoad(s, l, kLoaderComplete);
  } else {
    l.queued = true;
    Enqueue(s, JobKind::kLoad, job.slot);
  }
  return true;
}

// One step; its error message goes out with the lock released.
bool RunStepAndReport(std::unique_lock<std::mutex>& lock) {
  ErrorNote note;
  const bool ran = RunOneStep(lock, &note);
  if (note.set) {
    lock.unlock();
    note.Deliver();
    lock.lock();
  }
  return ran;
}

void WorkerMain(void*) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  while (true) {
    s.work.wait(lock, [&] { return s.stopping || s.ring_count > 0; });
    if (s.stopping) return;
    RunStepAndReport(lock);
  }
}

// Stops every load that reads through a bind matching `which`, waiting for a
// chunk being read outside the lock.
template <typename Which>
void StopLoadsReading(std::unique_lock<std::mutex>& lock, Which which) {
  State& s = S();
  for (uint32_t i = 0; i < s.config.max_loaders; ++i) {
    Loader& l = s.loaders[i];
    if (l.bind_slot < 0 || !which(s.binds[l.bind_slot])) continue;
    s.progress.wait(lock, [&] { return !l.in_progress; });
    if (l.bind_slot >= 0 && l.status == kLoaderLoading) EndLoad(s, l, kLoaderStopped);
  }
}

BindId StartBind(BinderHandle binder, const char* path, bool is_pack) {
  State& s = S();
  ErrorNote note;
  BindId id = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!ValidBinder(s, binder)) return 0;
    if (!PathFits(s, path)) {
      note.Format("kit fs: bad bind path");
    } else if (s.binds_in_use >= s.config.max_binds) {
      note.Format("kit fs: bind limit %u reached for '%s'", s.config.max_binds, path);
    } else {
      for (uint32_t k = 0; k < s.config.max_binds; ++k) {
        const uint32_t slot = (s.next_bind_slot + k) % s.config.max_binds;
        Bind& b = s.binds[slot];
        if (b.in_use || b.queued) continue;
        s.next_bind_slot = (slot + 1) % s.config.max_binds;
        ++b.generation;
        if ((b.generation & 0xFFFFu) == 0) ++b.generation;
        b.in_use = true;
        b.is_pack = is_pack;
        b.unbind_requested = false;
        b.status = kBindBinding;
        b.binder = binder;
        b.sequence = s.next_sequence++;
        b.size = -1;
        b.readers = 0;
        std::snprintf(b.path, sizeof(b.path), "%s", path);
        ++s.binds_in_use;
        s.peak_binds = std::max(s.peak_binds, s.binds_in_use);
        b.queued = true;
        Enqueue(s, JobKind::kBind, slot);
        id = MakeBindId(slot, b.generation);
        break;
      }
    }
  }
  note.Deliver();
  return id;
}

// The newest complete pack of the binder with an entry that `find` picks.
template <typename FindEntry>
const Bind* NewestPack(const State& s, const Binder* binder, FindEntry find,
                       const PackTable::Item** item) {
  const Bind* best = nullptr;
  *item = nullptr;
  for (uint32_t i = 0; i < s.config.max_binds; ++i) {
    const Bind& b = s.binds[i];
    if (!b.in_use || b.binder != binder || b.status != kBindComplete || !b.is_pack) continue;
    if (best != nullptr && b.sequence < best->sequence) continue;
    if (const PackTable::Item* found = find(b.table)) {
      best = &b;
      *item = found;
    }
  }
  return best;
}

// The bind whose file serves `name`: bound packs newest first, then loose files.
const Bind* Lookup(const State& s, const Binder* binder, const char* name,
                   const PackTable::Item** item) {
  const Bind* best =
      NewestPack(s, binder, [name](const PackTable& t) { return t.Find(name); }, item);
  if (best != nullptr) return best;
  for (uint32_t i = 0; i < s.config.max_binds; ++i) {
    const Bind& b = s.binds[i];
    if (!b.in_use || b.binder != binder || b.status != kBindComplete || b.is_pack) continue;
    if (std::strcmp(b.path, name) == 0 && (best == nullptr || b.sequence > best->sequence)) {
      best = &b;
    }
  }
  return best;
}

const Bind* LookupId(const State& s, const Binder* binder, uint32_t id,
                     const PackTable::Item** item) {
  return NewestPack(s, binder, [id](const PackTable& t) { return t.FindById(id); }, item);
}

bool ConsumeInjectedFailure(State& s, const char* name) {
  if (s.fail_times == 0) return false;
  if (!s.fail_name.empty() && (name == nullptr || s.fail_name != name)) return false;
  --s.fail_times;
  return true;
}

// Starts a load once the file is known. `bind` is null for a loose file opened here.
bool StartLoad(State& s, Loader& l, const Bind* bind, const PackTable::Item* item,
               const char* loose_path, const char* fail_key, int64_t offset, int64_t size,
               void* buffer, int64_t capacity, ErrorNote* note) {
  uint64_t base = 0;
  uint64_t length = 0;
  int fd = -1;
  bool own = false;
  if (bind != nullptr) {
    base = item != nullptr ? item->offset : 0;
    length = item != nullptr ? item->size : static_cast<uint64_t>(bind->size);
    fd = bind->fd;
  } else {
    struct stat st;
    if (loose_path == nullptr || ::stat(loose_path, &st) != 0 || !S_ISREG(st.st_mode)) {
      note->Format("kit fs: no file '%s' to load", loose_path != nullptr ? loose_path : "");
      l.status = kLoaderError;
      return false;
    }
    length = static_cast<uint64_t>(st.st_size);
  }
  if (offset < 0 || size < 0 || buffer == nullptr || size > capacity ||
      static_cast<uint64_t>(offset) > length ||
      static_cast<uint64_t>(size) > length - static_cast<uint64_t>(offset)) {
    note->Format("kit fs: load range refused");
    l.status = kLoaderError;
    return false;
  }
  if (bind == nullptr) {
    fd = OpenForRead(s, loose_path, note);
    if (fd < 0) {
      l.status = kLoaderError;
      return false;
    }
    own = true;
  }
  l.bind_slot = bind != nullptr ? BindSlot(s, bind) : -1;
  if (bind != nullptr) ++s.binds[l.bind_slot].readers;
  l.fd = fd;
  l.own_fd = own;
  l.file_offset = base + static_cast<uint64_t>(offset);
  l.total = static_cast<uint64_t>(size);
  l.done = 0;
  l.buffer = static_cast<uint8_t*>(buffer);
  l.stop_requested = false;
  l.status = kLoaderLoading;
  if (ConsumeInjectedFailure(s, fail_key)) {
    note->Format("kit fs: injected read error for '%s'", fail_key);
    EndLoad(s, l, kLoaderError);
    return true;  // the request was accepted; the read itself failed
  }
  // A job left queued by a load that was stopped from outside carries this one.
  if (!l.queued) {
    l.queued = true;
    Enqueue(s, JobKind::kLoad, static_cast<uint32_t>(&l - s.loaders));
  }
  return true;
}

}  // namespace

void SetAllocator(AllocateFn allocate, FreeFn free, void* user) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.initialized) return;  // memory already taken must go back to its allocator
  s.allocate = allocate != nullptr && free != nullptr ? allocate : HeapAllocate;
  s.free = allocate != nullptr && free != nullptr ? free : HeapFree;
  s.alloc_user = allocate != nullptr && free != nullptr ? user : nullptr;
}

void SetErrorCallback(ErrorFn callback, void* user) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.error = callback;
  s.error_user = user;
}

void ReportError(const char* message) {
  ErrorFn callback = nullptr;
  void* user = nullptr;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    callback = s.error;
    user = s.error_user;
  }
  if (callback != nullptr) callback(user, message);
}

Result Initialize(const Config& config) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.initialized) return kError;
  if (config.max_binders == 0 || config.max_binds == 0 || config.max_binds > 0xFFFF ||
      config.max_path == 0 || config.max_path > kMaxPathLimit ||
      (config.thread_model != 0 && config.thread_model != 3)) {
    return kError;
  }
  s.config = config;
  s.binders = NewArray<Binder>(s, config.max_binders);
  s.loaders = config.max_loaders > 0 ? NewArray<Loader>(s, config.max_loaders) : nullptr;
  s.binds = NewArray<Bind>(s, config.max_binds);
  s.ring_capacity = config.max_binds + config.max_loaders;
  s.ring = NewArray<Job>(s, s.ring_capacity);
  if (s.binders == nullptr || s.binds == nullptr || s.ring == nullptr ||
      (config.max_loaders > 0 && s.loaders == nullptr)) {
    DeleteArray(s, s.binders, config.max_binders);
    DeleteArray(s, s.loaders, config.max_loaders);
    DeleteArray(s, s.binds, config.max_binds);
    DeleteArray(s, s.ring, s.ring_capacity);
    return kError;
  }
  s.ring_head = s.ring_count = 0;
  s.next_sequence = 1;
  s.next_bind_slot = 0;
  s.open_files = s.binds_in_use = s.peak_binds = s.loaders_in_use = 0;
  s.stopping = false;
  s.initialized = true;
  if (config.thread_model == 0 && !s.manual_pump) {
    s.worker = new host::os::Thread();
    if (!s.worker->Start(WorkerMain, nullptr, {"Kit File System", 0, 0})) {
      delete s.worker;
      s.worker = nullptr;
    }
  }
  return kOk;
}

void Finalize() {
  State& s = S();
  host::os::Thread* worker = nullptr;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.initialized) return;
    s.stopping = true;
    worker = s.worker;
    s.worker = nullptr;
    s.work.notify_all();
  }
  if (worker != nullptr) {
    worker->Join();
    delete worker;
  }
  std::unique_lock<std::mutex> lock(s.mutex);
  for (uint32_t i = 0; i < s.config.max_loaders; ++i) {
    Loader& l = s.loaders[i];
    s.progress.wait(lock, [&] { return !l.in_progress; });
    if (l.status == kLoaderLoading) EndLoad(s, l, kLoaderStopped);
  }
  for (uint32_t i = 0; i < s.config.max_binds; ++i) CloseBindFile(s, s.binds[i]);
  DeleteArray(s, s.binders, s.config.max_binders);
  DeleteArray(s, s.loaders, s.config.max_loaders);
  DeleteArray(s, s.binds, s.config.max_binds);
  DeleteArray(s, s.ring, s.ring_capacity);
  s.ring_count = 0;
  s.fail_times = 0;
  s.initialized = false;
}

bool IsInitialized() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.initialized;
}

BinderHandle CreateBinder() {
  State& s = S();
  ErrorNote note;
  BinderHandle result = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialized) return nullptr;
    for (uint32_t i = 0; i < s.config.max_binders && result == nullptr; ++i) {
      if (!s.binders[i].in_use) {
        s.binders[i].in_use = true;
        result = &s.binders[i];
      }
    }
    if (result == nullptr) note.Format("kit fs: binder limit %u reached", s.config.max_binders);
  }
  note.Deliver();
  return result;
}

void DestroyBinder(BinderHandle binder) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!ValidBinder(s, binder)) return;
  // Binds of the binder go with it; loads reading through them are stopped first.
  StopLoadsReading(lock, [&](const Bind& b) { return b.binder == binder; });
  for (uint32_t i = 0; i < s.config.max_binds; ++i) {
    Bind& b = s.binds[i];
    if (b.in_use && b.binder == binder) ReleaseBindRecord(s, b, kBindRemoved);
  }
  binder->in_use = false;
}

BindId BindPack(BinderHandle binder, const char* path) { return StartBind(binder, path, true); }
BindId BindFile(BinderHandle binder, const char* path) { return StartBind(binder, path, false); }

int32_t GetBindStatus(BindId id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Bind* b = FindBind(s, id);
  if (b == nullptr) return kBindInvalid;
  // An unbind in progress still reports the bind's own state until it is removed.
  return b->status;
}

bool Unbind(BindId id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  Bind* b = FindBind(s, id);
  if (b == nullptr || !b->in_use || b->unbind_requested) return false;
  b->unbind_requested = true;
  if (!b->queued) {
    b->queued = true;
    Enqueue(s, JobKind::kBind, static_cast<uint32_t>(BindSlot(s, b)));
  }
  return true;
}

void ForceUnbind(BindId id) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  Bind* b = FindBind(s, id);
  if (b == nullptr || !b->in_use) return;
  StopLoadsReading(lock, [&](const Bind& other) { return &other == b; });
  ReleaseBindRecord(s, *b, kBindRemoved);
}

bool Find(BinderHandle binder, const char* name, int64_t* size) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ValidBinder(s, binder) || name == nullptr) return false;
  const PackTable::Item* item = nullptr;
  const Bind* b = Lookup(s, binder, name, &item);
  if (b == nullptr) return false;
  if (size != nullptr) *size = item != nullptr ? static_cast<int64_t>(item->size) : b->size;
  return true;
}

bool FindById(BinderHandle binder, uint32_t id, int64_t* size) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ValidBinder(s, binder)) return false;
  const PackTable::Item* item = nullptr;
  if (LookupId(s, binder, id, &item) == nullptr) return false;
  if (size != nullptr) *size = static_cast<int64_t>(item->size);
  return true;
}

int64_t GetFileSize(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

LoaderHandle CreateLoader() {
  State& s = S();
  ErrorNote note;
  LoaderHandle result = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialized) return nullptr;
    for (uint32_t i = 0; i < s.config.max_loaders && result == nullptr; ++i) {
      Loader& l = s.loaders[i];
      if (!l.in_use && !l.queued) {
        l = Loader();
        l.in_use = true;
        ++s.loaders_in_use;
        result = &l;
      }
    }
    if (result == nullptr) note.Format("kit fs: loader limit %u reached", s.config.max_loaders);
  }
  note.Deliver();
  return result;
}

void DestroyLoader(LoaderHandle loader) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!ValidLoader(s, loader)) return;
  s.progress.wait(lock, [&] { return !loader->in_progress; });
  if (loader->status == kLoaderLoading) EndLoad(s, *loader, kLoaderStopped);
  loader->in_use = false;  // a queued job of it is dropped when it comes up
  --s.loaders_in_use;
}

void SetReadUnit(LoaderHandle loader, uint64_t bytes) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (ValidLoader(s, loader) && bytes > 0) loader->read_unit = bytes;
}

namespace {

// Starts a load of the file `find` picks: (state, &item, &loose_path, &fail_key)
// gives its bind (null for an unbound loose file) or false when there is none.
template <typename FindFile>
bool LoadWith(LoaderHandle loader, BinderHandle binder, int64_t offset, int64_t size,
              void* buffer, int64_t capacity, FindFile find) {
  State& s = S();
  ErrorNote note;
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!ValidLoader(s, loader) || loader->status == kLoaderLoading) return false;
    const Bind* bind = nullptr;
    const PackTable::Item* item = nullptr;
    const char* loose_path = nullptr;
    const char* fail_key = nullptr;
    if (!ValidBinder(s, binder) || !find(s, &bind, &item, &loose_path, &fail_key)) {
      loader->status = kLoaderError;
      return false;
    }
    started = StartLoad(s, *loader, bind, item, loose_path, fail_key, offset, size, buffer,
                        capacity, &note);
  }
  note.Deliver();
  return started;
}

}  // namespace

bool Load(LoaderHandle loader, BinderHandle binder, const char* name, int64_t offset,
          int64_t size, void* buffer, int64_t capacity) {
  return LoadWith(loader, binder, offset, size, buffer, capacity,
                  [&](const State& s, const Bind** bind, const PackTable::Item** item,
                      const char** loose_path, const char** fail_key) {
                    if (!PathFits(s, name)) return false;
                    *bind = Lookup(s, binder, name, item);
                    *loose_path = *bind == nullptr ? name : nullptr;
                    *fail_key = name;
                    return true;
                  });
}

bool LoadById(LoaderHandle loader, BinderHandle binder, uint32_t id, int64_t offset,
              int64_t size, void* buffer, int64_t capacity) {
  return LoadWith(loader, binder, offset, size, buffer, capacity,
                  [&](const State& s, const Bind** bind, const PackTable::Item** item,
                      const char**, const char** fail_key) {
                    *bind = LookupId(s, binder, id, item);
                    if (*bind == nullptr) return false;
                    *fail_key = (*item)->name;
                    return true;
                  });
}

int32_t GetLoaderStatus(LoaderHandle loader) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ValidLoader(s, loader) ? loader->status : kLoaderError;
}

void Stop(LoaderHandle loader) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ValidLoader(s, loader)) return;
  if (loader->status == kLoaderLoading) {
    loader->stop_requested = true;  // abandoned at its next step
  } else {
    loader->status = kLoaderStopped;
  }
}

void ExecuteMain() {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.initialized || s.worker != nullptr) return;
  while (RunStepAndReport(lock)) {
  }
}

namespace detail {

void SetManualPump(bool on) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.manual_pump = on;
}

uint32_t Pump(uint32_t steps) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.initialized || s.worker != nullptr) return 0;
  uint32_t ran = 0;
  while (ran < steps && RunStepAndReport(lock)) ++ran;
  return ran;
}

uint32_t PendingSteps() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.ring_count;
}

void FailNextRead(const char* name, uint32_t times) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fail_name = name != nullptr ? name : "";
  s.fail_times = times;
}

testing::Counts OpenCounts() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  testing::Counts c{};
  c.binds = s.binds_in_use;
  c.loaders = s.loaders_in_use;
  c.open_files = s.open_files;
  c.peak_binds = s.peak_binds;
  for (uint32_t i = 0; s.initialized && i < s.config.max_loaders; ++i) {
    if (s.loaders[i].in_use && s.loaders[i].status == kLoaderLoading) ++c.loading;
  }
  return c;
}

}  // namespace detail

}  // namespace host::kit::fs
