# Coverage-guided fuzz targets. Each target is one source file beside the code it feeds, defining its
# function with ORVANE_FUZZ_TARGET (testing/fuzz/fuzz_target.hpp).
#
# With ORVANE_FUZZ (scripts/fuzz, a clang build with libFuzzer and the sanitizers) each target becomes
# a fuzzer program in build-fuzz/fuzz/. Without it every target is compiled into the corpus replay test
# (fuzz/), which runs the kept inputs through the same functions in the ordinary build, unless
# ORVANE_CORPUS_REPLAY is off.
option(ORVANE_FUZZ "Build the fuzzer programs (needs clang with libFuzzer)" OFF)
option(ORVANE_CORPUS_REPLAY "Build the test that replays the fuzz targets' kept inputs" ON)
if(ORVANE_FUZZ)
    add_custom_target(orvane_fuzzers)
endif()
set_property(GLOBAL PROPERTY ORVANE_FUZZ_TARGETS "")

# orvane_add_fuzz_target(NAME <name> SOURCES <files...> LIBS <targets...>)
function(orvane_add_fuzz_target)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(ORVANE_FUZZ)
        set(target fuzz_${F_NAME})
        add_executable(${target} ${F_SOURCES})
        target_compile_definitions(${target} PRIVATE ORVANE_FUZZING)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
        add_dependencies(orvane_fuzzers ${target})
    elseif(ORVANE_CORPUS_REPLAY)
        set(target orvane_fuzz_${F_NAME})
        add_library(${target} OBJECT ${F_SOURCES})
        set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZ_TARGETS ${F_NAME})
        # In the replay the target is test code, compiled as the test programs are.
        orvane_test_code(${target})
    else()
        return()
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/testing)
    target_link_libraries(${target} PUBLIC ${F_LIBS})
    orvane_warnings(${target})
endfunction()
