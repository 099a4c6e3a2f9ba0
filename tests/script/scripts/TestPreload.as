// A screen whose preload runs once.
string trace;

void on_preload() { trace += "preload;"; }
