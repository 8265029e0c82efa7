# Precompiled headers for the heavy third-party headers.
#
# Each family of targets shares one precompiled header: a small donor target compiles it once and
# the family's targets reuse it. g++ takes a precompiled header only when it was built with the same
# code-generation flags, so families split where those differ: Qt asks for position-independent
# code, so its libraries (-fPIC) and its test programs (-fPIE) get a donor each. A header that does
# not fit is not an error: g++ then reads the plain header (-Winvalid-pch says so).
#
# Off by default until a whole clean build has shown that the shared headers pay for themselves
# (a partial measurement spent more processor time building them than it saved); ccache keeps
# rebuilds cheap without them. -DORVANE_PCH=ON turns them on.
set(orvane_pch_default OFF)
option(ORVANE_PCH "Precompile the heavy third-party headers" ${orvane_pch_default})

set(ORVANE_PCH_STD <algorithm> <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <thread> <vector>)

# orvane_pch_family(<name> [EXECUTABLE] LIBS <targets...> HEADERS <headers...>)
# Defines the donor of a family. EXECUTABLE: the family's members are programs.
function(orvane_pch_family name)
    cmake_parse_arguments(F "EXECUTABLE" "" "LIBS;HEADERS" ${ARGN})
    if(NOT ORVANE_PCH)
        return()
    endif()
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
    target_precompile_headers(${donor} PRIVATE ${F_HEADERS})
endfunction()

# orvane_use_pch(<target> <family>)
function(orvane_use_pch target family)
    if(ORVANE_PCH)
        target_precompile_headers(${target} REUSE_FROM orvane_pch_${family})
        target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
endfunction()
