#include "ui/text/glyph_upload_services.h"

#include "ui/text/font_manager.h"

namespace qor::gfxt {

bool GlyphUploadServices::FlushGlyphUploads(void* context) {
  FontManager* manager = FontManager::Get();
  if (manager == nullptr || context == nullptr) return false;
  manager->FlushGlyphUploads(static_cast<gfx::CommandContext**>(context));
  return true;
}

}  // namespace qor::gfxt
