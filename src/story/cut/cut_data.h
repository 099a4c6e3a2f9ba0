#pragma once
// Cut-scene data: the folders and names of the cut-scene files, the cut archive's entries,
// the cut header and the command buffers that scripts fill. Streams of records are read
// with the cut stream reader of the event scripts (script/event/cut_stream.h).
#include <cstdint>

#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "script/event/cut_stream.h"

namespace app::game::action {

using app::system::script::CutRecord;
using app::system::script::CutStream;

inline constexpr uint32_t kCutSceneFolder = 44;
inline constexpr uint32_t kCutSceneEffectFolder = 45;
inline constexpr uint32_t kCutSceneTextureFolder = 46;
inline constexpr uint32_t kCutSceneScriptFolder = 47;

inline constexpr uint32_t kCutHeaderId = 0xCBFB62CCu;
inline constexpr uint32_t kCutCommandArchiveId = 0x2FA91C32u;
inline constexpr uint32_t kCutStreamArchiveId = 0x861A9832u;
inline constexpr uint32_t kCutPostProcessId = 0x197B71DEu;
inline constexpr uint32_t kCutSceneEffectDataKey = 0xF88EC384u;
inline constexpr uint32_t kSceneDataNumber = 0x2C74D0AFu;
inline constexpr uint32_t kEffectArchivePreload = 0xB66091F2u;
inline constexpr float kFrameSeconds = 0.016666666f;

// Command kinds.
inline constexpr uint32_t kCutCameraMotion = 0x61B8613Fu;
inline constexpr uint32_t kCutCameraEye = 0x13176AC1u;
inline constexpr uint32_t kCutCameraEyeBack = 0x30390E72u;
inline constexpr uint32_t kCutCameraTarget = 0xED8A4FECu;
inline constexpr uint32_t kCutCameraTargetBack = 0xF7D5ACEAu;
inline constexpr uint32_t kCutEffect = 0x283CD271u;
inline constexpr uint32_t kCutSound = 0x3DB66AC8u;
inline constexpr uint32_t kCutSoundHeld = 0x48993BDEu;
inline constexpr uint32_t kCutSoundAtNode = 0x7B210B93u;
inline constexpr uint32_t kCutMusicStart = 0x2BCB0F39u;
inline constexpr uint32_t kCutMusicStop = 0xCC14C735u;
inline constexpr uint32_t kCutMusicVolume = 0x5249F2DDu;
inline constexpr uint32_t kCutReflectionPass = 0x6DE64B11u;
inline constexpr uint32_t kCutActorMotion = 0xC79F7ED2u;
inline constexpr uint32_t kCutCurrentMotion = 0xDC067B5Bu;

// The cut header: its length and the models it places. `models` points at m pairs
// {model id, instance count}.
struct CutHeader {
  float length_frames = 0.0f;
  uint32_t model_count = 0;
  const uint8_t* models = nullptr;
  uint32_t ModelId(uint32_t i) const;
  uint32_t InstanceCount(uint32_t i) const;
};
inline constexpr uint64_t kCutHeaderSize = 16;

// False when the entry is shorter than 16 bytes plus 8 for each model it counts.
bool ReadCutHeader(const void* data, uint64_t size, CutHeader* header);
// The key of instance j of a model: the model id continued by "_%x" cut to two characters.
uint32_t CutModelInstanceKey(uint32_t model_id, uint32_t instance);
// Opens the command stream of a cut archive: entry 0x2FA91C32 holds an archive whose entry
// 0x861A9832 (possibly packed) is opened into `reader`; its entry 0 is the stream. An empty
// stream when any of them is missing or malformed.
CutStream OpenCutCommandStream(const qor::util::ArchiveReader& cut, qor::util::ArchiveReader* reader,
                               qor::memory::AllocatorBase* allocator);

// A script-built command stream: a fixed buffer that always ends in a terminator. An
// appender refuses a record that would not fit with the terminator behind it.
class CutCommandWriter {
 public:
  static constexpr uint32_t kCapacity = 1024;
  explicit CutCommandWriter(qor::memory::AllocatorBase* allocator);
  ~CutCommandWriter();
  CutCommandWriter(const CutCommandWriter&) = delete;
  CutCommandWriter& operator=(const CutCommandWriter&) = delete;

  bool Append(uint32_t kind, float time_ratio, const void* payload, uint16_t size);
  bool AppendCameraBodyCommand(float time_ratio, float x, float y, float z, float fovy, float ip_frame);
  bool AppendCameraTargetCommand(float time_ratio, float x, float y, float z, float ip_frame);
  bool AppendMotionCurrentPlayCommand(float time_ratio, uint32_t cut_model_id, uint32_t motion_id, float ip_frame);

  // The stream: 8 leading bytes, the records and the terminator.
  CutStream stream() const { return {buffer_, used_}; }
  uint32_t used() const { return used_; }

 private:
  void WriteTerminator(uint32_t at);
  qor::memory::AllocatorBase* allocator_;
  uint8_t* buffer_;
  uint32_t used_;  // the write cursor: just behind the terminator
};

}  // namespace app::game::action
