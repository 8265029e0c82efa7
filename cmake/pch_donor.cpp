// Compiles a family's precompiled header; it has no code of its own.
