// Compiled only to build the precompiled header that a group of tests shares.
