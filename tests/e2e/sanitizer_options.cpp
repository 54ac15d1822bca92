// LeakSanitizer's check at exit walks the dynamic TLS of every thread; once GIO's TLS
// module (GnuTLS) is loaded it now and then reads a stale entry and crashes, failing
// a test that passed. The harness gives up leak checks for itself; the programs under
// test keep theirs.
#if defined(__SANITIZE_ADDRESS__)
extern "C" char const* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif
