# Native build: gcc with AddressSanitizer and UndefinedBehaviorSanitizer, GoogleTest.
# KVI_BENCH (the bench preset): optimised, no sanitisers, and the benchmarks of tests/bench.
option(KVI_BENCH "Optimised build without sanitisers, with the benchmarks" OFF)
set(KVI_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(KVI_BENCH)
    set(KVI_SANITIZE "")
endif()
target_compile_options(kvi_flags INTERFACE -Wall -Wextra ${KVI_SANITIZE})

find_package(GTest REQUIRED)
include(GoogleTest)

include(${CMAKE_SOURCE_DIR}/cmake/unit-tests.cmake)
foreach(t ${KVI_UNIT_TEST_TARGETS})
    target_link_options(${t} PRIVATE ${KVI_SANITIZE})
endforeach()
# A C locale with a decimal comma, for the tests of number text under a host's locale: the
# machine may have none installed, so one is made here from glibc's sources.
set(KVI_TEST_LOCALES ${CMAKE_BINARY_DIR}/locales)
find_program(KVI_LOCALEDEF localedef)
if(KVI_LOCALEDEF AND NOT EXISTS ${KVI_TEST_LOCALES}/de_DE.UTF-8)
    file(MAKE_DIRECTORY ${KVI_TEST_LOCALES})
    execute_process(COMMAND ${KVI_LOCALEDEF} -i de_DE -f UTF-8 ${KVI_TEST_LOCALES}/de_DE.UTF-8
                    OUTPUT_QUIET ERROR_QUIET)
endif()
foreach(t ${KVI_UNIT_TEST_TARGETS})
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT LOCPATH=${KVI_TEST_LOCALES})
endforeach()

file(GLOB KVI_TOOL_DIRS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/CMakeLists.txt)
foreach(f ${KVI_TOOL_DIRS})
    get_filename_component(d ${f} DIRECTORY)
    add_subdirectory(${d})
endforeach()

if(KVI_BENCH)
    include(${CMAKE_SOURCE_DIR}/cmake/bench.cmake)
endif()

# The set-up's scripts, which the build itself never runs.
add_test(NAME setup_apt_suite_entry COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/apt-suite-entry.sh)
# The alert rules and example configurations of monitoring/, and the option's metrics file, with
# Prometheus' and Alertmanager's own checkers.
foreach(part rules configs guide)
    add_test(NAME monitoring_${part}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/monitoring-check.sh ${part})
endforeach()
add_test(NAME monitoring_metrics_file
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/monitoring-check.sh metrics
                 $<TARGET_FILE:unit_tests>)
# A record back-filled into Prometheus through kvicheck record --openmetrics.
add_test(NAME record_backfill
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/record-backfill.sh $<TARGET_FILE:unit_tests>
                 $<TARGET_FILE:kvicheck>)
# The curve importer against public calibration files and an evaluator of its own
# (tests/data/curves/real/SOURCES.md and MANIFEST).
add_test(NAME curve_real_files
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/curve-real.sh $<TARGET_FILE:kvicheck>)
