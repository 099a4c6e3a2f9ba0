#include "formats/qcmp_writer.h"

#include <stdexcept>

#include "formats/gzip_writer.h"
#include "formats/word_store.h"

namespace formats {

std::vector<uint8_t> WriteQcmp(std::span<const uint8_t> data, const QcmpOptions& options) {
  if (data.size() > UINT32_MAX) throw std::length_error("qCMP data too large");
  const std::vector<uint8_t> stream = Deflate(data, 15, options.level);
  std::vector<uint8_t> out(20);
  out[0] = 'q';
  out[1] = 'C';
  out[2] = 'M';
  out[3] = 'P';
  if (options.big_endian) {
    out[9] = 1;
    out[10] = 1;
  }
  PutU32(out, 12, static_cast<uint32_t>(stream.size()), options.big_endian);
  PutU32(out, 16, static_cast<uint32_t>(data.size()), options.big_endian);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace formats
