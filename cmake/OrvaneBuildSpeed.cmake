# Build time on a two-core machine: the debug information and the linker are most of what a build
# spends beyond the compiler's own work.

# Line tables are what backtraces, sanitizer reports and profilers use; full variable information
# (CMAKE_BUILD_TYPE=Debug) costs a quarter more compile time and most of the link time.
option(ORVANE_LINE_DEBUG_INFO "RelWithDebInfo keeps line tables only (-g1)" ON)
if(ORVANE_LINE_DEBUG_INFO)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# lld links the test programs in a third of the time ld.bfd takes; the system linker stays the
# fallback where lld is not installed.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ORVANE_HAVE_LLD)
if(ORVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Most of a library's compile time is the same headers (the JSON library, Qt, Eigen, Boost) parsed
# and instantiated again for each of its files; compiling a few files as one shares that work
# (measured: the engine's 11 files take half the CPU time, the accounts' 9 files a quarter). Small
# batches keep the rebuild after one edited file short.
option(ORVANE_UNITY_BUILD "Compile the files of each target in batches" ON)
if(ORVANE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 6)
    # A batched file is an included one to g++, which then takes a test fixture in an anonymous
    # namespace for a header's type with internal linkage.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-subobject-linkage)
    endif()
endif()

# Test programs are compiled without optimisation: what they exercise is the libraries, which keep
# the build's own flags, and the optimiser is a quarter of a test file's compile time.
option(ORVANE_FAST_TEST_CODE "Compile test programs without optimisation in optimised builds" ON)
function(orvane_test_code target)
    if(ORVANE_FAST_TEST_CODE)
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
    endif()
endfunction()
