// The entry of the sanitizer-built robustness tests, and the sanitizers' settings for them.
#include <allegro.h>
#include <gtest/gtest.h>

// Read by the sanitizer runtimes before main: any finding, leaks included, ends the run with a
// failure status and a stack, so no report can go unnoticed in a passing test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:exitcode=23";
}

// The player's load_mod hands out tunes that live until the process ends; the program never
// frees one, and the tests load thousands.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:load_mod\n";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
