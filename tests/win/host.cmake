# The host emulator's tests under Wine. Windows need an X display: with-xvfb.sh uses the
# caller's (make test-win starts one for the whole run) or starts a private Xvfb. The emulators
# and the option's registration share the registry of one Wine prefix, so these tests take turns
# with every other test that registers something (the lock wine_registry).
# Included from host/CMakeLists.txt.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kvi_bits 32)
else()
    set(kvi_bits 64)
endif()
set(kvi_host_dir ${CMAKE_SOURCE_DIR}/tests/win/host)
set(kvi_wine ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${kvi_bits})
set(kvi_run env -u KVI_FORCE_XVFB ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh ${kvi_wine})
set(kvi_expect ${kvi_host_dir}/expect-run.sh)

# A stand-in option for these tests only, registered under its own ProgID.
add_library(kvitest_fakeoption SHARED ${kvi_host_dir}/FakeOption.cpp
                                      ${kvi_host_dir}/fakeoption.def)
set_target_properties(kvitest_fakeoption PROPERTIES PREFIX "")
target_link_libraries(kvitest_fakeoption PRIVATE ole32 oleaut32 uuid user32 advapi32)
target_link_options(kvitest_fakeoption PRIVATE -Wl,--kill-at)
if(kvi_bits EQUAL 32)
    target_link_options(kvitest_fakeoption PRIVATE -Wl,--enable-stdcall-fixup)
endif()
set(kvi_fake --register $<TARGET_FILE:kvitest_fakeoption> --option-progid KviTest.FakeOption)

foreach(family calvaro orinsct glacera)
    kvi_wine_test(host_selftest_${family}
                  COMMAND ${kvi_run} $<TARGET_FILE:${family}> --selftest)
endforeach()

kvi_wine_test(host_bad_scripts
              COMMAND ${kvi_host_dir}/bad-scripts.sh ${kvi_wine} $<TARGET_FILE:calvaro>)

kvi_wine_test(host_option_not_registered
              COMMAND ${kvi_expect} --status 3
                      --output "the option \"KviTest.NotRegistered\" is not registered"
                      -- ${kvi_run} $<TARGET_FILE:calvaro> --option-progid KviTest.NotRegistered
                      --script ${kvi_host_dir}/option-simulate.txt)

kvi_wine_test(host_failing_step
              COMMAND ${kvi_expect} --status 1
                      --output "failing-step.txt:4: wait-log failed: no host log line containing"
                      -- ${kvi_run} $<TARGET_FILE:calvaro>
                      --script ${kvi_host_dir}/failing-step.txt)

set(kvi_out ${CMAKE_BINARY_DIR}/host-tests)
file(MAKE_DIRECTORY ${kvi_out})
kvi_wine_test(host_fake_session
              COMMAND ${kvi_expect} --status 0 --output "^script passed"
                      --fresh ${kvi_out}/fake-memo.txt --fresh ${kvi_out}/fake-log.txt
                      --file ${kvi_out}/fake-memo.txt "^fake: shown by the menu$"
                      --file ${kvi_out}/fake-log.txt "^\\[INFO\\] Version Info.: fake about box"
                      -- ${kvi_run} $<TARGET_FILE:calvaro> ${kvi_fake}
                      --script ${kvi_host_dir}/fake-session.txt
                      --memo-out ${kvi_out}/fake-memo.txt --log ${kvi_out}/fake-log.txt)

kvi_wine_test(host_unknown_host
              COMMAND ${kvi_expect} --status 0 --output "^script passed"
                      -- ${kvi_run} $<TARGET_FILE:calvaro64> ${kvi_fake}
                      --script ${kvi_host_dir}/unknown-host.txt)

kvi_wine_test(host_exit_uninstalls
              COMMAND ${kvi_expect} --status 0 --output "^script passed"
                      --fresh ${kvi_out}/exit-log.txt
                      --file ${kvi_out}/exit-log.txt "^host: DeleteMenuItem .&Measure,Kelvane Insert"
                      --file ${kvi_out}/exit-log.txt "^host: Uninstall returned 1"
                      -- ${kvi_run} $<TARGET_FILE:glacera> ${kvi_fake}
                      --script ${kvi_host_dir}/exit-menu.txt --log ${kvi_out}/exit-log.txt)

# Deferred steps that fail or never run are reported with their own line.
kvi_wine_test(host_deferred_fails
              COMMAND ${kvi_expect} --status 1
                      --output "deferred-fails.txt:4: expect-log failed: no host log line contains"
                      --output "host: deferred expect-log runs from the host's loop \\(line 4\\)"
                      -- ${kvi_run} $<TARGET_FILE:calvaro> ${kvi_fake}
                      --script ${kvi_host_dir}/deferred-fails.txt)
kvi_wine_test(host_deferred_never
              COMMAND ${kvi_expect} --status 1
                      --output "deferred-never.txt:3: on-memo failed: its uninstall never ran: the memo never showed the text"
                      -- ${kvi_run} $<TARGET_FILE:calvaro> ${kvi_fake}
                      --script ${kvi_host_dir}/deferred-never.txt)

kvi_wine_test(host_stale_keys
              COMMAND ${kvi_host_dir}/stale-keys.sh ${kvi_run} $<TARGET_FILE:glacera>)

set(kvi_host_tests host_stale_keys host_selftest_calvaro host_selftest_orinsct host_selftest_glacera
                   host_option_not_registered host_failing_step host_fake_session
                   host_unknown_host host_exit_uninstalls host_deferred_fails host_deferred_never)

# The option itself.
set(kvi_option --register $<TARGET_FILE:KVInsert>)
foreach(case calvaro:option-simulate orinsct:option-orin calvaro64:option-unknown-host)
    string(REPLACE ":" ";" parts ${case})
    list(GET parts 0 exe)
    list(GET parts 1 script)
    kvi_wine_test(host_${script}
                  COMMAND ${kvi_expect} --status 0 --output "^script passed"
                          -- ${kvi_run} $<TARGET_FILE:${exe}> ${kvi_option}
                          --script ${kvi_host_dir}/${script}.txt)
    list(APPEND kvi_host_tests host_${script})
endforeach()
# Re-entrancy: host calls and operator events inside the option's waits, on the hardware
# path against the cancomm stand-in (tests/win/host/reent-run.sh says what each case checks).
file(GLOB kvi_reent_cases CONFIGURE_DEPENDS ${kvi_host_dir}/reent/*.txt)
foreach(case ${kvi_reent_cases})
    get_filename_component(name ${case} NAME_WE)
    kvi_wine_test(host_reent_${name}
                  COMMAND ${kvi_host_dir}/reent-run.sh ${case} ${kvi_out}/reent-${name}
                          -- ${kvi_run} $<TARGET_FILE:calvaro> ${kvi_option})
    list(APPEND kvi_host_tests host_reent_${name})
endforeach()

# The demo's scenario, then a screenshot: the probe window's trend strip shows the fall-back and
# both thermometers in control (the colours' pixels counted on the screen).
set(kvi_xvfb env -u KVI_FORCE_XVFB ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
kvi_wine_test(host_trend_strip_shot
              COMMAND ${kvi_xvfb} ${kvi_host_dir}/strip-shot.sh ${kvi_out}/strip-shot
                      -- ${kvi_wine} $<TARGET_FILE:calvaro> ${kvi_option})
list(APPEND kvi_host_tests host_trend_strip_shot)

# A facility's monitoring end to end, with the real Prometheus, Alertmanager and node exporter:
# the demo's scenario writes the metrics file into the exporter's textfile folder, and the
# fall-back alert reaches a webhook receiver and resolves after the return; then the session's
# record is back-filled into Prometheus with kvicheck record --openmetrics.
kvi_wine_test(host_facility_alert
              COMMAND ${kvi_xvfb} ${kvi_host_dir}/facility-alert.sh ${kvi_out}/facility-alert
                      $<TARGET_FILE:kvicheck> -- ${kvi_wine} $<TARGET_FILE:calvaro> ${kvi_option})
set_tests_properties(host_facility_alert PROPERTIES TIMEOUT 300)
list(APPEND kvi_host_tests host_facility_alert)

# A new calibration from each of the three source forms, imported with kvicheck, then taken into
# control: the controller receives the imported table. kvicheck and the host share one display, so
# that Wine's desktop, started by whichever runs first, has one.
kvi_wine_test(host_curve_continue
              COMMAND ${kvi_xvfb} ${kvi_host_dir}/curve-continue.sh ${kvi_out}/curve-continue ${kvi_bits}
                      $<TARGET_FILE:kvicheck> -- ${kvi_wine} $<TARGET_FILE:calvaro> ${kvi_option})
set_tests_properties(host_curve_continue PROPERTIES TIMEOUT 600)
list(APPEND kvi_host_tests host_curve_continue)

# Install/Uninstall cycles in one host process must not pile up memory, windows, GDI
# objects or handles. The long run (200 cycles) is in docs/reliability.md.
kvi_wine_test(host_install_cycles
              COMMAND ${kvi_host_dir}/cycles.sh 20 5 20 ${kvi_run} $<TARGET_FILE:calvaro>
                      ${kvi_option})
set_tests_properties(host_install_cycles PROPERTIES TIMEOUT 600)
list(APPEND kvi_host_tests host_install_cycles)
set_tests_properties(${kvi_host_tests} PROPERTIES RESOURCE_LOCK wine_registry)
