# The unit tests of tests/unit, one definition for both builds: natively, and 32- or 64-bit
# under Wine. Each build adds how it runs them (cmake/native.cmake, cmake/windows.cmake).
#
# One executable per folder of src/, linking that folder's library, which brings the folders
# below it (src/CMakeLists.txt) and nothing else, over the headless backend (and the simulated
# node where the CAN link is linked): a folder that reaches above itself does not link.
# `unit_tests` holds the tests that drive the whole option (tests/unit/option, through
# support/OptionFixture.h: the record, the metrics file, the handover and an imported curve as
# Install and the window's tick use them) and the reliability tests.

set(KVI_UNIT_TEST_TARGETS "")
function(kvi_unit_tests name)
    cmake_parse_arguments(T "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    kvi_folders_under(link ${T_LINK})
    target_link_libraries(${name} PRIVATE kvi_flags ${link} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE KVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               KVI_VERSION="${PROJECT_VERSION}")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    set(KVI_UNIT_TEST_TARGETS ${KVI_UNIT_TEST_TARGETS} ${name} PARENT_SCOPE)
endfunction()

function(kvi_unit_sources folder out)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/${folder}/*.cpp)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

foreach(folder core history platform can config control ui sim tools option reliability)
    kvi_unit_sources(${folder} KVI_TESTS_${folder})
endforeach()

kvi_unit_tests(unit_tests_core SOURCES ${KVI_TESTS_core} LINK kvi_core)
kvi_unit_tests(unit_tests_history SOURCES ${KVI_TESTS_history} LINK kvi_history)
kvi_unit_tests(unit_tests_platform SOURCES ${KVI_TESTS_platform} LINK kvi_platform kvi_headless)
kvi_unit_tests(unit_tests_sim SOURCES ${KVI_TESTS_sim} LINK kvisim)
kvi_unit_tests(unit_tests_can SOURCES ${KVI_TESTS_can} LINK kvi_can kvi_headless kvisim)
kvi_unit_tests(unit_tests_config SOURCES ${KVI_TESTS_config} LINK kvi_config kvi_headless)
kvi_unit_tests(unit_tests_control SOURCES ${KVI_TESTS_control} LINK kvi_control kvi_headless kvisim)
kvi_unit_tests(unit_tests_ui SOURCES ${KVI_TESTS_ui} LINK kvi_ui kvi_headless kvisim)
# kvicheck's tests, an executable per part of it (tools/kvicheck).
include(${CMAKE_SOURCE_DIR}/tests/unit/tools/CMakeLists.txt)
kvi_unit_tests(unit_tests SOURCES ${KVI_TESTS_option} ${KVI_TESTS_reliability}
               LINK kvicore_headless kvisim)

# Every test source is built by one of them: a new folder of tests has to be given its target.
file(GLOB_RECURSE KVI_ALL_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
foreach(t ${KVI_UNIT_TEST_TARGETS})
    get_target_property(srcs ${t} SOURCES)
    list(REMOVE_ITEM KVI_ALL_UNIT_TESTS ${srcs})
endforeach()
if(KVI_ALL_UNIT_TESTS)
    message(FATAL_ERROR "unit test sources that no target builds: ${KVI_ALL_UNIT_TESTS}")
endif()
