#pragma once
// Thread-local slots: one pointer per thread per slot.
#include <cstdint>

namespace host::os {

using TlsSlot = uint32_t;
inline constexpr TlsSlot kInvalidTlsSlot = 0xFFFFFFFFu;

TlsSlot AllocTls();  // kInvalidTlsSlot when none is left
void FreeTls(TlsSlot slot);
void* GetTls(TlsSlot slot);
bool SetTls(TlsSlot slot, void* value);

}  // namespace host::os
