// The shared precompiled header needs a target of its own; this file gives it something to compile.
