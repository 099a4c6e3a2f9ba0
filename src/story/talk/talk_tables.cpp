#include "story/talk/talk_record.h"

namespace app::game::action {
namespace {

struct Row {
  uint32_t key;
  uint32_t value;
};

constexpr Row kMotions[] = {
    {0x10F7D787u, 0xEDC5F0E8u}, {0xA606C573u, 0x9AC2C07Eu}, {0x2D378F64u, 0x03CB91C4u}, {0xB43EDEDEu, 0x74CCA152u}};

constexpr Row kExpressions[] = {
    {0xB63ADA31u, 0xE52967CCu}, {0x1480902Eu, 0x922E575Au}, {0x7C54D09Eu, 0x0B2706E0u}, {0x4398C53Au, 0x7C203676u},
    {0x2D1B1F37u, 0xE244A3D5u}, {0x5575FD4Fu, 0x95439343u}, {0x7B18905Cu, 0x0C4AC2F9u}, {0x68384469u, 0x7B4DF26Fu},
    {0x2F338B8Bu, 0xFC32568Du}, {0x8D89C194u, 0x8B35661Bu}, {0xE55D8124u, 0x123C37A1u}, {0xDA919480u, 0x653B0737u},
    {0xB4124E8Du, 0xFB5F9294u}, {0xCC7CACF5u, 0x8C58A202u}, {0xE211C1E6u, 0x1551F3B8u}, {0xF13115D3u, 0x6256C32Eu},
    {0x5834BB1Du, 0xD71F054Eu}, {0xFA8EF102u, 0xA01835D8u}, {0x925AB1B2u, 0x39116462u}, {0xAD96A416u, 0x4E1654F4u},
    {0xC3157E1Bu, 0xD072C157u}, {0xBB7B9C63u, 0xA775F1C1u}, {0x9516F170u, 0x3E7CA07Bu}, {0x86362545u, 0x497B90EDu}};

template <size_t N>
uint32_t Look(const Row (&rows)[N], uint32_t key) {
  for (const Row& row : rows)
    if (row.key == key) return row.value;
  return 0;
}

bool In(uint32_t key, uint32_t a, uint32_t b, uint32_t c) { return key == a || key == b || key == c; }

// 0, 1 or 2 for the style-key groups A, B, C; 3 for none.
uint32_t StyleGroup(uint32_t key) {
  if (In(key, 0x1480902Eu, 0x8D89C194u, 0xFA8EF102u)) return 0;
  if (In(key, 0x7C54D09Eu, 0xE55D8124u, 0x925AB1B2u)) return 1;
  if (In(key, 0x4398C53Au, 0xAD96A416u, 0xDA919480u)) return 2;
  return 3;
}

constexpr Row kSpeakerStyles[] = {{0x254D911Bu, 10}, {0x72127B4Fu, 11}, {0xD2C629D7u, 12}, {0x949B4BA7u, 13},
                                  {0xB32A4850u, 14}, {0xC1D723F1u, 15}, {0x5F5190CAu, 16}, {0x1819E1CAu, 17},
                                  {0xDB6BCD18u, 18}};

}  // namespace

uint32_t TalkMotionValue(uint32_t key) { return Look(kMotions, key); }
uint32_t TalkExpressionValue(uint32_t key) { return Look(kExpressions, key); }

uint32_t TalkWindowStyle(uint32_t style_key, uint32_t speaker_id) {
  if (style_key == 0x2618942Bu) return 1;
  const uint32_t group = StyleGroup(style_key);
  if (speaker_id == 0xD491D772u) return group < 3 ? 3 + group : 2;
  if (speaker_id == 0xC9D8DC8Au) return group < 3 ? 7 + group : 6;
  return Look(kSpeakerStyles, speaker_id);
}

}  // namespace app::game::action
