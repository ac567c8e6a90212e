// The sanitizers' settings of a program that runs among the plain tests, so
// that it needs nothing set around it: stop at the first fault, and report
// no leaks (Qt and the shared pools keep memory until exit on purpose).
extern "C" {

const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
