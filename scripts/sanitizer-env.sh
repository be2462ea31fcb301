# Sourced by test.sh and fuzz.sh: the sanitizers' options for the programs of
# ./build-sanitize.
#
# The sanitizers stop a program at their first finding. The build reads these
# too: it lists each test program's tests by running it. An allocation too big
# to have fails as it does without the sanitizer (the code handles that).
export ASAN_OPTIONS="allow_user_segv_handler=1:allocator_may_return_null=1:detect_stack_use_after_return=0:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizer/leaks.supp:print_suppressions=0"
