# Warnings for our own targets; third-party headers come in as system includes and stay quiet.
function(orvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
endfunction()

# libstdc++ 12 offers std::expected only when the compiler announces the C++20 concepts of 2020
# (__cpp_concepts 202002); clang 16 implements what std::expected needs of them but still announces
# 201907, so the announcement is raised for clang builds (the sanitizer tree, the fuzzers).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
endif()

if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
