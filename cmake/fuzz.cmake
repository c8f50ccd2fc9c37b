# libFuzzer targets: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the core over
# the headless backend and the simulated node. One executable per fuzz/fuzz_*.cpp.
set(KVI_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
target_compile_options(kvi_flags INTERFACE ${KVI_FUZZ_SANITIZE} -fsanitize=fuzzer-no-link)

file(GLOB KVI_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(f ${KVI_FUZZ_TARGETS})
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_compile_options(${name} PRIVATE ${KVI_FUZZ_SANITIZE} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE ${KVI_FUZZ_SANITIZE} -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE kvicore_headless kvisim)
endforeach()
# The calibration-file readers are kvicheck's, built into their target from its sources.
target_sources(fuzz_curves PRIVATE ${CMAKE_SOURCE_DIR}/tools/kvicheck/curve/Curve.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/curve/CurveRead.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/curve/CurveCheb.cpp)
target_include_directories(fuzz_curves PRIVATE ${CMAKE_SOURCE_DIR}/tools/kvicheck)
# The record's reader and what kvicheck makes of it, likewise.
target_sources(fuzz_record PRIVATE ${CMAKE_SOURCE_DIR}/tools/kvicheck/record/RecordRead.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/record/RecordTimeline.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/record/RecordSummary.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/record/RecordHistory.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/record/RecordPlot.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/picture/Svg.cpp
               ${CMAKE_SOURCE_DIR}/tools/kvicheck/Json.cpp)
target_include_directories(fuzz_record PRIVATE ${CMAKE_SOURCE_DIR}/tools/kvicheck)
