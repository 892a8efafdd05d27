// The unit that compiles the precompiled header every test executable shares.
