// Linked into every program of a thread sanitizer build: the reports that come from inside the
// libraries (their own threads and caches, which are not instrumented) are suppressed by name,
// so that what is left is ours. TSAN_OPTIONS given in the environment still override these, flag
// by flag.

extern "C" const char* __tsan_default_options() {
  return "suppressions=" TV_TSAN_SUPPRESSIONS ":second_deadlock_stack=1:history_size=4";
}
