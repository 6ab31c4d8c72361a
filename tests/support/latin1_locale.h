// A Latin-1 locale for tests, built with localedef into a directory of this process that
// LOCPATH can name, and removed with the object. dir is empty where it cannot be built.
#pragma once

#include <string>

struct Latin1Locale {
    static constexpr const char* NAME = "en_US.ISO-8859-1";  // for LANG or LC_ALL
    std::string dir;                                         // for LOCPATH

    Latin1Locale();
    ~Latin1Locale();
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;
};
