#pragma once
// The story's part of the program's script interface: once installed, every later
// RegisterScriptInterfaces also registers the story's functions (the talk and karma tables) with the
// game script API. The byte-code compiler and the program both install it before their
// first registration, so that compiled scripts and the running engine match.
namespace app::game::action {

void InstallStoryScriptInterfaces();

}  // namespace app::game::action
