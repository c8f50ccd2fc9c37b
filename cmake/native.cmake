# Native build: gcc with AddressSanitizer and UndefinedBehaviorSanitizer, GoogleTest.
# KVI_BENCH (the bench preset): optimised, no sanitisers, and the benchmarks of tests/bench.
option(KVI_BENCH "Optimised build without sanitisers, with the benchmarks" OFF)
set(KVI_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(KVI_BENCH)
    set(KVI_SANITIZE "")
endif()
foreach(t kvicore_obj kvisim kvicore_headless)
    target_compile_options(${t} PRIVATE -Wall -Wextra ${KVI_SANITIZE})
endforeach()

find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(unit_tests ${KVI_UNIT_TESTS})
target_compile_options(unit_tests PRIVATE -Wall -Wextra ${KVI_SANITIZE})
target_link_options(unit_tests PRIVATE ${KVI_SANITIZE})
target_link_libraries(unit_tests PRIVATE kvicore_headless kvisim GTest::gtest GTest::gtest_main)
target_compile_definitions(unit_tests PRIVATE KVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST)

file(GLOB KVI_TOOL_DIRS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/CMakeLists.txt)
foreach(f ${KVI_TOOL_DIRS})
    get_filename_component(d ${f} DIRECTORY)
    add_subdirectory(${d})
endforeach()

if(KVI_BENCH)
    include(${CMAKE_SOURCE_DIR}/cmake/bench.cmake)
endif()
