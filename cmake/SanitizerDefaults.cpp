// Linked into every program of a sanitizer build. The address sanitizer's own defaults leave
// freed memory as it was while it waits in quarantine, so a freed string copied inside the
// standard library (which is not instrumented) reads back unchanged and nothing shows. Filled
// with a byte no text or number of ours is made of, such a read gives visibly wrong results. The
// first 64 KiB of each freed block are filled: more than any path or name takes, and little work
// where large pictures and buffers are freed.
// ASAN_OPTIONS given in the environment still override these, flag by flag.

extern "C" const char* __asan_default_options() {
  return "max_free_fill_size=65536:free_fill_byte=190";
}
