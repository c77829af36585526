// Naming the mutation under test when a sanitizer ends the run; linked only into sanitizer builds.
#include "tests/support/test_support.h"

#include <sanitizer/common_interface_defs.h>

#include <cstdio>

std::string current_mutation;

static const char *crash_doing = "";
static std::string crash_kept_as;

static void name_the_mutation()
{
    std::fprintf(stderr, "while %s mutation \"%s\"%s\n", crash_doing, current_mutation.c_str(),
                 crash_kept_as.c_str());
}

void report_crashes_while(const char *doing, const std::string &kept_as)
{
    crash_doing = doing;
    crash_kept_as = kept_as;
    __sanitizer_set_death_callback(name_the_mutation);
}

void stop_reporting_crashes()
{
    __sanitizer_set_death_callback(nullptr);
}
