// The system message screen: shows the engine's message record until the engine hides it.
void on_create() {
}
