#pragma once
// The story's part of the program's script interface: once installed, every later
// RegisterScriptInterfaces also registers the story's functions: the karma family and the
// missions' and tutorials' menu functions with the system script API, and the game script
// API (RegisterActionGameScriptFunctions, the talk table first) after the event-control
// functions. The byte-code compiler and the program both install it before their first
// registration, so that compiled scripts and the running engine match.
namespace app::game::action {

void InstallStoryScriptInterfaces();
// Takes both registrars out again (tests that install them for one engine).
void UninstallStoryScriptInterfaces();

}  // namespace app::game::action
