# Windows build with mingw-w64: the option DLL, the cancomm.dll stand-in, the host emulator,
# and the tests that run under Wine. The compile and link flags are set before src/ (the top
# CMakeLists.txt).

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KVI_CANCOMM_DEF ${CMAKE_SOURCE_DIR}/sim/cancomm.def)
else()
    set(KVI_CANCOMM_DEF ${CMAKE_SOURCE_DIR}/sim/cancomm64.def)
endif()

# The CAN board library stand-in, exported under undecorated standard-call names.
add_library(cancomm SHARED ${CMAKE_SOURCE_DIR}/sim/SimFaults.cpp ${CMAKE_SOURCE_DIR}/sim/SimNode.cpp
                           ${KVI_CANCOMM_DEF})
target_link_libraries(cancomm PRIVATE kvi_includes)
target_compile_definitions(cancomm PRIVATE CANCOMM_BUILD CANCOMM_DLL)
set_target_properties(cancomm PROPERTIES PREFIX "" OUTPUT_NAME cancomm)
target_link_options(cancomm PRIVATE -Wl,--kill-at)

# What the option links to reach cancomm.dll. The 32-bit import library comes from the
# decorated names of the .def file, with the decoration killed in the imported names, so the
# option's standard-call references (CV_InitBoard@20) bind to the undecorated exports.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KVI_CANCOMM_IMPLIB ${CMAKE_BINARY_DIR}/libcancomm_import.a)
    # Named relative to the build folder: dlltool puts the name into its symbols, and so the DLL.
    add_custom_command(OUTPUT ${KVI_CANCOMM_IMPLIB}
        COMMAND ${KVI_MINGW_TRIPLE}-dlltool -k -d ${KVI_CANCOMM_DEF} -l libcancomm_import.a
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DEPENDS ${KVI_CANCOMM_DEF} VERBATIM)
    add_custom_target(cancomm_implib DEPENDS ${KVI_CANCOMM_IMPLIB} cancomm)
    add_library(cancomm_import STATIC IMPORTED GLOBAL)
    set_target_properties(cancomm_import PROPERTIES IMPORTED_LOCATION ${KVI_CANCOMM_IMPLIB})
    add_dependencies(cancomm_import cancomm_implib)
else()
    add_library(cancomm_import ALIAS cancomm)
endif()

# The unit tests again, 32- or 64-bit, under Wine: one process for each test executable.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(KVI_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built by each cross build for its tests (Debian's googletest package)")
add_subdirectory(${KVI_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(${CMAKE_SOURCE_DIR}/cmake/unit-tests.cmake)
foreach(t ${KVI_UNIT_TEST_TARGETS})
    add_test(NAME ${t} COMMAND ${t} --gtest_brief=1)
    set_tests_properties(${t} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# A test that runs under Wine. On a machine without 32-bit Wine the 32-bit ones report a skip.
function(kvi_wine_test name)
    add_test(NAME ${name} ${ARGN})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

include(${CMAKE_SOURCE_DIR}/cmake/option-dll.cmake)

file(GLOB KVI_WIN_SUBDIRS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/CMakeLists.txt
     ${CMAKE_SOURCE_DIR}/tests/win/CMakeLists.txt ${CMAKE_SOURCE_DIR}/tests/win/ui/CMakeLists.txt
     ${CMAKE_SOURCE_DIR}/tools/*/CMakeLists.txt)
foreach(f ${KVI_WIN_SUBDIRS})
    get_filename_component(d ${f} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
    add_subdirectory(${d} ${CMAKE_BINARY_DIR}/${rel})
endforeach()

target_link_options(kvicheck PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/kvicheck.map)

# Every test source under tests/win is built by some target: a test that stops being built
# (a condition nothing sets any more, a file left out of a list) stops the configuration.
function(kvi_collect_sources dir out)
    set(found "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(srcs ${t} SOURCES)
        get_target_property(srcdir ${t} SOURCE_DIR)
        if(NOT srcs)
            continue()
        endif()
        foreach(s ${srcs})
            if(NOT s MATCHES "^\\$<")
                get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${srcdir})
                list(APPEND found ${abs})
            endif()
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(d ${subdirs})
        kvi_collect_sources(${d} sub)
        list(APPEND found ${sub})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
kvi_collect_sources(${CMAKE_SOURCE_DIR} kvi_built_sources)
file(GLOB_RECURSE kvi_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cpp)
foreach(f ${kvi_win_test_sources})
    if(NOT f IN_LIST kvi_built_sources)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        message(FATAL_ERROR "${rel} is a test source that no target builds")
    endif()
endforeach()

# The stand-in exports exactly the eight functions, undecorated.
add_test(NAME cancomm_exports
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KVI_OBJDUMP} -DDLL=$<TARGET_FILE:cancomm>
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-cancomm-exports.cmake)

