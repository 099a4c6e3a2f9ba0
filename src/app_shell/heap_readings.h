#pragma once
// The heap readings of a headless run (our own switch): VELDRAKE_HEAP_READINGS lists
// engine frames ("1200,2400"), or frames counted from the engine frame in which the stage
// first came in ("stage+150,stage+300"; a loaded machine takes more frames to load it); at
// each one the run prints one line per heap,
//   veldrake: heap <name> at frame <frame>: <blocks> blocks <bytes> bytes
// for the engine heaps ("__os__", "__zk__", the numbered heaps: blocks given and not
// freed through them, with their usable bytes), the global allocator "OS" (slots out of
// its pages and large blocks; the bytes of the pages it holds) and the C runtime heap "C"
// (bytes in use; its block count is not known, printed as "-").
#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct HeapReading {
  std::string name;
  uint64_t blocks;  // UINT64_MAX when unknown
  uint64_t bytes;
};

// The readings of every heap now.
std::vector<HeapReading> ReadHeaps();

struct HeapReadingFrames {
  std::vector<uint64_t> frames;       // engine frames, ascending
  std::vector<uint64_t> after_stage;  // frames after the stage came in, ascending
  bool operator==(const HeapReadingFrames&) const = default;
};

// The frame list of VELDRAKE_HEAP_READINGS: entries "<n>" or "stage+<n>" separated by
// commas, ascending or not; an empty or missing value gives none, and so does any other
// text (with a message on standard error).
HeapReadingFrames ParseHeapReadingFrames(const char* text);

// Whether engine frame `frame` is read: it is listed, or lies a listed count after
// `stage_frame`, the frame the stage came in (UINT64_MAX while it has not).
bool HeapReadingDue(const HeapReadingFrames& frames, uint64_t stage_frame, uint64_t frame);

// The engine frame in which the stage came in; only the first call counts. Any thread.
void NoteStageLoadedForHeapReadings(uint64_t frame);

// Called once a frame on the main thread: prints the readings when `frame` is listed.
void StepHeapReadings(uint64_t frame);

}  // namespace app
