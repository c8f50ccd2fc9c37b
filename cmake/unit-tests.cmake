# The unit tests of tests/unit, one definition for both builds: natively, and 32- or 64-bit
# under Wine. Each build adds how it runs them (cmake/native.cmake, cmake/windows.cmake).
add_executable(unit_tests ${KVI_UNIT_TESTS})
target_link_libraries(unit_tests PRIVATE kvi_flags kvicore_headless kvisim GTest::gtest
                                         GTest::gtest_main)
target_compile_definitions(unit_tests PRIVATE KVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
