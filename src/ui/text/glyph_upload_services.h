#pragma once
// The text concern of the engine's frame: the render step's glyph upload pass over the
// font manager. The engine calls it on the rendering thread before its 2D views draw.
#include "engine/core/engine_services.h"

namespace qor::gfxt {

class GlyphUploadServices : public zk::EngineServices {
 public:
  // `context` is a qor::gfx::CommandContext**. False when no font manager exists; true
  // otherwise, and the engine binds its output target again (a pass may have bound a page).
  bool FlushGlyphUploads(void* context) override;
};

}  // namespace qor::gfxt
