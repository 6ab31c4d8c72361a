/*
 * Builds a locale by running localedef through the shell, keeping its directory only if the
 * command succeeds.
 */
#include "tests/support/latin1_locale.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch_dir.h"

Latin1Locale::Latin1Locale() {
    const std::string where = scratch_path("locales");
    const std::string build = "mkdir -p " + where + " && localedef -i en_US -f ISO-8859-1 " +
                              where + "/" + NAME + " >/dev/null 2>&1";
    // A half-built tree must go here, because the destructor skips an empty dir.
    if (std::system(build.c_str()) == 0)
        dir = where;
    else
        std::filesystem::remove_all(where);
}

Latin1Locale::~Latin1Locale() {
    if (!dir.empty())
        std::filesystem::remove_all(dir);
}
