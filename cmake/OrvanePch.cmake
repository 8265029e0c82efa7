# Precompiled headers for the heavy third-party headers.
#
# Each family of targets shares one precompiled header: a small donor target compiles it once and
# the family's targets reuse it. g++ takes a precompiled header only when it was built with the same
# code-generation flags, so families split where those differ: Qt asks for position-independent
# code, so its libraries (-fPIC) and its test programs (-fPIE) get a donor each. A header that does
# not fit is not an error: g++ then reads the plain header (-Winvalid-pch says so).
#
# Which families are on: "tests" (the default) precompiles only the headers of the test programs,
# where it pays most: every test program is a file or two of its own that parses GoogleTest, the
# JSON library and the standard library again (about 5 of its 9 s), while the libraries' batched
# files share that work already. "all" also gives the libraries theirs; "off" none.
set(ORVANE_PCH tests CACHE STRING "Precompile the heavy third-party headers: off, tests or all")
set_property(CACHE ORVANE_PCH PROPERTY STRINGS off tests all)
string(TOLOWER "${ORVANE_PCH}" orvane_pch_mode)

set(ORVANE_PCH_STD <algorithm> <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <thread> <vector>)

# orvane_pch_family(<name> [EXECUTABLE] [TESTS] LIBS <targets...> HEADERS <headers...>)
# Defines the donor of a family. EXECUTABLE: the family's members are programs. TESTS: they are test
# programs, compiled as orvane_test_code says.
function(orvane_pch_family name)
    cmake_parse_arguments(F "EXECUTABLE;TESTS" "" "LIBS;HEADERS" ${ARGN})
    if(NOT (orvane_pch_mode STREQUAL "all" OR (orvane_pch_mode STREQUAL "tests" AND F_TESTS)))
        return()
    endif()
    set_property(GLOBAL PROPERTY orvane_pch_${name} ON)
    set(donor orvane_pch_${name})
    if(F_EXECUTABLE)
        add_executable(${donor} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch_donor_main.cpp)
    else()
        add_library(${donor} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
    endif()
    target_link_libraries(${donor} PRIVATE ${F_LIBS})
    # -Wpedantic changes the predefined macros, so a donor takes the warnings of the targets it serves
    # (orvane_warnings): the family's targets must all use them.
    orvane_warnings(${donor})
    if(F_TESTS)
        orvane_test_code(${donor})
    endif()
    target_precompile_headers(${donor} PRIVATE ${F_HEADERS})
endfunction()

# orvane_use_pch(<target> <family>)
function(orvane_use_pch target family)
    get_property(family_on GLOBAL PROPERTY orvane_pch_${family})
    if(family_on)
        target_precompile_headers(${target} REUSE_FROM orvane_pch_${family})
        target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
endfunction()
