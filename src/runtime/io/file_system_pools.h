#pragma once
// The file system's shared pools of loader and bind records and its busy counter,
// used by the kit side of file streams. Every call takes the one pool lock.
#include <cstdint>

#include "host/kit/fs/file_system.h"

namespace qor::io::pools {

struct LoaderRecord;
struct BindRecord;

// Takes a free loader record, waiting (10 ms at a time) while none is free. Null
// when the file system is not set up.
LoaderRecord* AcquireLoader();
void ReleaseLoader(LoaderRecord* record);
host::kit::fs::LoaderHandle LoaderOf(const LoaderRecord* record);

enum class BindStart { kStarted, kNotNow, kFailed };
// One attempt to bind a loose file: reclaims releasing records when the counter is
// at the limit, then takes a free record (one busy handle more) and starts the bind.
BindStart TryBindLooseFile(const char* path, BindRecord** record);
uint32_t BindIdOf(const BindRecord* record);
// Unbinds and parks the record until the kit reports it removed.
void ReleaseBind(BindRecord* record);
// Gives back a record whose bind ended in error (one busy handle fewer).
void AbandonBind(BindRecord* record);

// Waits, 10 ms at a time, while the busy counter is at the limit.
void WaitForFreeHandle();

// One polling pause: runs the kit's queued work under the alternative thread model
// and sleeps 10 ms.
void PollPause();

}  // namespace qor::io::pools
