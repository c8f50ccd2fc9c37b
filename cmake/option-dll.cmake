# The option: KVInsert.dll, the in-process automation server, from the core over the win32
# backend of the seam, the COM entry points and the resources (type library, version, icons).

set(KVI_TLB ${KVI_GEN_DIR}/KVInsert_TLB.tlb)
set(KVI_TLB_HEADER ${KVI_GEN_DIR}/option/KVInsert_TLB.h)
set(KVI_IDL ${CMAKE_SOURCE_DIR}/src/option/KVInsert_TLB.idl)
set(KVI_IDS_HEADER ${CMAKE_SOURCE_DIR}/src/option/KviIds.h)

# The identifiers for what is not C++ or IDL: the installer and the test scripts.
file(STRINGS ${KVI_IDS_HEADER} kvi_id_lines REGEX "^#define KVI_[A-Z_]+_UUID ")
foreach(line ${kvi_id_lines})
    string(REGEX MATCH "^#define (KVI_[A-Z_]+)_UUID ([0-9A-Fa-f-]+)$" _ "${line}")
    set(${CMAKE_MATCH_1} "{${CMAKE_MATCH_2}}")
endforeach()
# The version resource's product and file versions are both the project's, as the packages are.
set(KVI_PRODUCT_VERSION "${PROJECT_VERSION}")
string(REPLACE "." ", " KVI_VERSION_NUMBERS "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/KviVersion.h.in ${KVI_GEN_DIR}/KviVersion.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/src/ui/KviUi.manifest.in ${KVI_GEN_DIR}/KviUi.manifest @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kvi-ids.sh.in ${KVI_GEN_DIR}/kvi-ids.sh @ONLY)
# Windows IDL files and stdole2.tlb come from Wine (mingw-w64 ships only the headers); the
# defaults are where Debian's Wine packages put them.
set(KVI_WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH
    "Wine's Windows IDL files, which the type library imports")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kvi_stdole_default /usr/lib/i386-linux-gnu/wine/i386-windows)
else()
    set(kvi_stdole_default /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
endif()
set(KVI_STDOLE_DIR ${kvi_stdole_default} CACHE PATH
    "Wine's folder with stdole2.tlb for this build's bitness")

add_custom_command(
    OUTPUT ${KVI_TLB} ${KVI_TLB_HEADER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVI_GEN_DIR}/option
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/widl-tlb.sh ${KVI_TLB}
            ${KVI_WIDL} ${KVI_WIDL_TARGET} -I${KVI_WINE_IDL_DIR} -I${CMAKE_SOURCE_DIR}/src/option
            -L${KVI_STDOLE_DIR} -t -o ${KVI_TLB} ${KVI_IDL}
    COMMAND ${KVI_WIDL} ${KVI_WIDL_TARGET} -I${KVI_WINE_IDL_DIR} -I${CMAKE_SOURCE_DIR}/src/option
            -h -o ${KVI_TLB_HEADER} ${KVI_IDL}
    DEPENDS ${KVI_IDL} ${KVI_IDS_HEADER} ${CMAKE_SOURCE_DIR}/scripts/widl-tlb.sh
    COMMENT "Compiling the type library KVInsert"
    VERBATIM)
add_custom_target(kvinsert_tlb DEPENDS ${KVI_TLB} ${KVI_TLB_HEADER})

# The COM side of src/option (kvi_com_server, kvi_com_guard) is src/option/CMakeLists.txt's.
add_library(KVInsert SHARED
    ${CMAKE_SOURCE_DIR}/src/option/KVInsert.rc
    ${CMAKE_SOURCE_DIR}/src/ui/KviUi.rc
    ${CMAKE_SOURCE_DIR}/src/option/KVInsert.def)
target_link_libraries(KVInsert PRIVATE kvi_com_server kvi_com_guard kvicore_win32 cancomm_import)
add_dependencies(KVInsert kvinsert_tlb)
target_include_directories(KVInsert PRIVATE ${CMAKE_SOURCE_DIR}/src ${KVI_GEN_DIR})
add_dependencies(KVInsert cancomm)
# Undecorated export names for the standard-call entry points of the 32-bit build. The link map
# tells which third-party libraries the DLL contains (THIRD-PARTY-NOTICES.txt). Sections start
# on a page in the file as in memory, so that a loader can map each of them instead of reading
# it in: Wine reads a section that starts off a page, the debug information (several MB)
# included, into the host's working set at every load.
target_link_options(KVInsert PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup
                    -Wl,--file-alignment,0x1000 -Wl,-Map=${CMAKE_BINARY_DIR}/KVInsert.map)
set_target_properties(KVInsert PROPERTIES PREFIX "" OUTPUT_NAME KVInsert)
# windres finds the compiled type library through the include path (KVI_GEN_DIR above).
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/option/KVInsert.rc PROPERTIES
                            OBJECT_DEPENDS ${KVI_TLB})
# windres reports no header dependencies: a new version or manifest must still rebuild the resources.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/ui/KviUi.rc PROPERTIES
                            OBJECT_DEPENDS "${KVI_GEN_DIR}/KviVersion.h;${KVI_GEN_DIR}/KviUi.manifest")

# The option imports only Windows system DLLs and cancomm.dll.
add_test(NAME option_imports
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${KVI_OBJDUMP} -DDLL=$<TARGET_FILE:KVInsert>
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-option-imports.cmake)

add_test(NAME option_version_resource
         COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DFILE=$<TARGET_FILE:KVInsert>
                 -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-version-resource.cmake)

# The licence texts of what the DLL and kvicheck.exe link from the toolchain, from their link maps
# (kvicheck's map is set in cmake/windows.cmake, once its target exists).
set(KVI_NOTICES ${CMAKE_BINARY_DIR}/bin/THIRD-PARTY-NOTICES.txt)
set(KVI_LINK_MAPS ${CMAKE_BINARY_DIR}/KVInsert.map ${CMAKE_BINARY_DIR}/kvicheck.map)
add_custom_command(OUTPUT ${KVI_NOTICES}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/third-party-notices.sh ${KVI_NOTICES} ${CMAKE_BINARY_DIR}
            ${KVI_LINK_MAPS}
    DEPENDS KVInsert kvicheck ${CMAKE_SOURCE_DIR}/scripts/third-party-notices.sh
            ${CMAKE_SOURCE_DIR}/installer/third-party.txt
    COMMENT "Writing THIRD-PARTY-NOTICES.txt from the link maps"
    VERBATIM)
add_custom_target(notices ALL DEPENDS ${KVI_NOTICES})
# Every third-party file in the link has a notice; and the check catches one that has none.
add_test(NAME third_party_notices
         COMMAND ${CMAKE_SOURCE_DIR}/tests/win/third-party-notices.sh ${CMAKE_BINARY_DIR}
                 ${KVI_LINK_MAPS})

# The option's MSI, built with Debian's wixl (msitools) where it is installed.
find_program(KVI_WIXL wixl)
if(KVI_WIXL)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kvi_msi_bits 32)
    else()
        set(kvi_msi_bits 64)
    endif()
    set(KVI_MSI ${CMAKE_BINARY_DIR}/bin/KVInsert-${PROJECT_VERSION}-win${kvi_msi_bits}.msi)
    add_custom_command(OUTPUT ${KVI_MSI}
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-installer.sh ${kvi_msi_bits} ${KVI_MSI}
                $<TARGET_FILE:KVInsert>
        DEPENDS KVInsert kvicheck ${KVI_NOTICES} ${CMAKE_SOURCE_DIR}/scripts/build-installer.sh
                ${CMAKE_SOURCE_DIR}/scripts/source-date.sh
                ${CMAKE_SOURCE_DIR}/installer/KVInsert.wxs ${CMAKE_SOURCE_DIR}/installer/KVI.ini
                ${CMAKE_SOURCE_DIR}/installer/CheckCanComm.js
                ${CMAKE_SOURCE_DIR}/src/option/KVInsert_TLB.idl ${CMAKE_SOURCE_DIR}/examples/KVI.ini
                ${CMAKE_SOURCE_DIR}/examples/1234.cfg ${KVI_GEN_DIR}/kvi-ids.sh
                ${CMAKE_SOURCE_DIR}/monitoring/kvi-alerts.yml
                ${CMAKE_SOURCE_DIR}/monitoring/prometheus.yml
                ${CMAKE_SOURCE_DIR}/monitoring/alertmanager.yml
                ${CMAKE_SOURCE_DIR}/monitoring/tests/kvi-alerts.test.yml
        COMMENT "Building the installer ${KVI_MSI}"
        VERBATIM)
    add_custom_target(installer ALL DEPENDS ${KVI_MSI})
    # The signing path, with a certificate made for the test: signed, verified, tampered.
    add_test(NAME release_signing COMMAND ${CMAKE_SOURCE_DIR}/tests/win/signing.sh
                                          $<TARGET_FILE:KVInsert> ${KVI_MSI})
endif()
