// Tracing calls that record nothing, linked into every program of the fuzz
// build. g++ traces floating-point comparisons too, which libFuzzer has no use
// for. Block tracing records nothing in the programs that are not fuzz
// targets (tests, tools); a fuzz target links the edge counters, whose
// definition of it is taken instead of the weak one here.

extern "C" __attribute__((weak, no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
