// Compiles a family's precompiled header for programs; it has no code of its own.
int main() { return 0; }
