// A screen whose preload runs once and keeps one of its textures cached.
string trace;

void on_preload() {
  trace += "preload;";
  preload_texture(0x0000abcd);
}
