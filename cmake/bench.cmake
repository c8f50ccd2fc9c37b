# The benchmarks (tests/bench), built by the bench preset only: `make bench` runs them through
# scripts/bench.sh, never ctest. The parser is compared with inih (Debian's libinih-dev).
find_path(INIH_INCLUDE_DIR ini.h REQUIRED)
find_library(INIH_LIBRARY inih REQUIRED)
file(GLOB KVI_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*.cpp)
add_executable(benchmarks ${KVI_BENCH_SOURCES})
target_link_libraries(benchmarks PRIVATE kvicore_headless kvisim kvicheck_headless GTest::gtest
                                         GTest::gtest_main ${INIH_LIBRARY})
target_include_directories(benchmarks PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit ${INIH_INCLUDE_DIR})
target_compile_definitions(benchmarks PRIVATE KVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
