# Sourced by test.sh and fuzz.sh: the sanitizers' options for the programs of
# ./build-sanitize and ./build-tsan.
#
# The sanitizers stop a program at their first finding. The build reads these
# too: it lists each test program's tests by running it. An allocation too big
# to have fails as it does without the sanitizer (the code handles that).
export ASAN_OPTIONS="allow_user_segv_handler=1:allocator_may_return_null=1:detect_stack_use_after_return=0:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizer/leaks.supp:print_suppressions=0"
# ThreadSanitizer stops a program at its first report too. The suppressions
# cover only races inside the framework and the system's plug-ins (each line
# there says why); the project's own code has none. A program started by a
# test (the bench program) that ends on a report makes that test fail. Its
# pause of a second at every exit (to catch races of the exit itself) is off:
# a bench told to quit would overrun the second it is given before it is
# killed, and every test program would take a second longer.
export TSAN_OPTIONS="atexit_sleep_ms=0:halt_on_error=1:allocator_may_return_null=1:second_deadlock_stack=1:suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sanitizer/threads.supp:print_suppressions=0"
# Mesa's default software renderer (llvmpipe, which compiles its shaders at
# run time) draws nothing for a plug-in's OpenGL editor inside an instrumented
# program under Xvfb: the window stays blank. Its plain renderer draws.
export GALLIUM_DRIVER=softpipe
