include(GoogleTest)
enable_testing()

# Tests never see the user's own folders: the shared test entry point (testing/test_main.cpp) points
# HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR into a fresh folder below build/test-home before any
# test runs.
set(ORVANE_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${ORVANE_TEST_HOME})
add_library(orvane_test_main STATIC ${PROJECT_SOURCE_DIR}/testing/test_main.cpp)
target_link_libraries(orvane_test_main PUBLIC GTest::gtest GTest::gmock)
target_include_directories(orvane_test_main PUBLIC ${PROJECT_SOURCE_DIR}/testing)
target_compile_definitions(orvane_test_main PRIVATE
    ORVANE_TEST_HOME="${ORVANE_TEST_HOME}"
    ORVANE_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Tests that start the real service need its fixed port, 8081. Where the system gives a test a network
# namespace of its own (testing/own_network; root may, as in the CI's containers), each such test runs in
# one, with a port 8081 of its own, and they run side by side. Elsewhere they take turns through the
# CTest resource lock "port8081". orvane_service_port_test() applies the one or the other to a test made
# with add_test; orvane_add_test does so for RESOURCE_LOCK port8081.
set(ORVANE_OWN_NETWORK ${PROJECT_SOURCE_DIR}/testing/own_network)
execute_process(COMMAND ${ORVANE_OWN_NETWORK} true RESULT_VARIABLE own_network_result OUTPUT_QUIET ERROR_QUIET)
if(own_network_result EQUAL 0)
    set(ORVANE_SERVICE_PORT_LAUNCHER ${ORVANE_OWN_NETWORK})
else()
    set(ORVANE_SERVICE_PORT_LAUNCHER)
endif()
# orvane_service_port_test(<test>): the test, made with add_test(... COMMAND ${ORVANE_SERVICE_PORT_LAUNCHER}
# <command...>), takes the lock where it has no network of its own.
function(orvane_service_port_test test)
    if(NOT ORVANE_SERVICE_PORT_LAUNCHER)
        set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK port8081)
    endif()
endfunction()

# orvane_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [RESOURCE_LOCK <lock>]
#                 [TIMEOUT <seconds>] [PCH <family>])
# One test program for the test files of a part and kind (compiled in batches, so that they share the
# test headers); its cases are discovered as separate CTest tests. "unit" tests also
# run under the sanitizers; tests that need a browser, a display or the real programs label themselves
# otherwise, and ORVANE_UNIT_TESTS_ONLY leaves them out of a build. The target orvane_unit_tests builds
# just the unit tests, for the sanitizer run. PCH names the precompiled header family (default gtest).
add_custom_target(orvane_unit_tests)
function(orvane_add_test)
    cmake_parse_arguments(T "" "NAME;RESOURCE_LOCK;TIMEOUT;PCH" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(ORVANE_UNIT_TESTS_ONLY AND NOT "unit" IN_LIST T_LABELS)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    orvane_warnings(${T_NAME})
    orvane_test_code(${T_NAME})
    if(NOT T_PCH)
        set(T_PCH gtest)
    endif()
    orvane_use_pch(${T_NAME} ${T_PCH})
    if("unit" IN_LIST T_LABELS)
        add_dependencies(orvane_unit_tests ${T_NAME})
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orvane_test_main)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVANE_TEST_OUTPUT_DIR})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(props TIMEOUT ${T_TIMEOUT})
    list(APPEND props LABELS "${T_LABELS}")
    if(T_RESOURCE_LOCK STREQUAL "port8081" AND ORVANE_SERVICE_PORT_LAUNCHER)
        # Listing and running the test's cases both go through the launcher.
        set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR ${ORVANE_SERVICE_PORT_LAUNCHER})
    elseif(T_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${ORVANE_TEST_HOME}
        PROPERTIES ${props})
endfunction()
