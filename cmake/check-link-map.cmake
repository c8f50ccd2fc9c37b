# A link map (ld -Map) names no object compiled from the sources FORBIDDEN (file names,
# comma-separated) and names the one compiled from REQUIRED, so that a map in a form this does
# not read cannot pass unread. An object appears as an archive member, "libx.a(Name.cpp.o)", or
# loaded whole by its path; mingw's objects end in .obj.
if(NOT EXISTS "${MAP}")
    message(FATAL_ERROR "${MAP} is missing (the link writes it)")
endif()

function(lines_naming source out)
    string(REPLACE "." "\\." name "${source}")
    file(STRINGS "${MAP}" lines REGEX "[/(]${name}\\.o(bj)?([) \t\r]|$)")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

lines_naming("${REQUIRED}" found)
if(NOT found)
    message(FATAL_ERROR "${MAP} names no object of ${REQUIRED}: not a link map of the program")
endif()
string(REPLACE "," ";" forbidden "${FORBIDDEN}")
set(bad "")
foreach(source ${forbidden})
    lines_naming("${source}" found)
    if(found)
        list(GET found 0 first)
        string(STRIP "${first}" first)
        string(APPEND bad "\n  ${source}: ${first}")
    endif()
endforeach()
if(bad)
    message(FATAL_ERROR "${MAP} links objects it must not:${bad}")
endif()
