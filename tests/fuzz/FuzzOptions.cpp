// Linked into every fuzz target. The record loop's unit is built with UBSan checks that report and
// go on (they keep its compile time to minutes, see CMakeLists.txt): the targets stop at the first
// report as everywhere else, so that libFuzzer keeps the input as a finding.

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
