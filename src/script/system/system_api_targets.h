#pragma once
// The targets of the system script functions: the user interface's Database, the game's
// sound controller (through the script engine link), the running action world, and the
// "vptr" texts handed to scripts. Each target is null when missing, and the functions then answer
// their neutral defaults.
#include <cstdint>

namespace app::game::action {
class ActionWorld;
}

namespace app::system {

class Database;
class GameSoundController;

Database* ScriptDatabase();
GameSoundController* ScriptSoundController();
// "vptr" text values: the text of a message id from the engine's message tables
// ("Not Found" when none has it) and the empty text, both readable by text controls.
uint64_t MessageTextValue(uint32_t id);
uint64_t EmptyTextValue();
// Stores a "vptr" out parameter: the script engine may hand a 4-byte aligned slot.
void StoreText(void* out, uint64_t value);

// The current world when it is an action world, else null.
game::action::ActionWorld* CurrentActionWorld();
inline bool HasActionWorld() { return CurrentActionWorld() != nullptr; }

}  // namespace app::system
