// The web engine's own code frees some objects through a base of another size, which the address sanitizer
// reports on every page teardown, and keeps a few process-wide objects (device monitors, font caches) to the
// end. Both are silenced for the engine's libraries in this program only; every other test program keeps
// the full checks.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}
