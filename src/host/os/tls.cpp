#include "host/os/tls.h"

#include <pthread.h>

namespace host::os {

static_assert(sizeof(pthread_key_t) <= sizeof(TlsSlot));

TlsSlot AllocTls() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return kInvalidTlsSlot;
  return static_cast<TlsSlot>(key);
}

void FreeTls(TlsSlot slot) {
  if (slot != kInvalidTlsSlot) pthread_key_delete(static_cast<pthread_key_t>(slot));
}

void* GetTls(TlsSlot slot) {
  if (slot == kInvalidTlsSlot) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

bool SetTls(TlsSlot slot, void* value) {
  if (slot == kInvalidTlsSlot) return false;
  return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

}  // namespace host::os
