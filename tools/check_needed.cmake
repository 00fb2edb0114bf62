# Fails when the program BINARY needs a library whose name begins with one
# of FORBIDDEN (names between commas) at run time: named in its own dynamic
# section (readelf) or brought in by another library it loads (ldd).
execute_process(COMMAND readelf -d "${BINARY}" OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE readelfFailed)
execute_process(COMMAND ldd "${BINARY}" OUTPUT_VARIABLE loaded
                RESULT_VARIABLE lddFailed)
if(readelfFailed OR lddFailed)
  message(FATAL_ERROR "cannot read what ${BINARY} needs (readelf and ldd)")
endif()
set(found "")
string(REPLACE "," ";" FORBIDDEN "${FORBIDDEN}")
foreach(name ${FORBIDDEN})
  string(REPLACE "." "\\." library "${name}")
  string(REGEX MATCHALL "\\[${library}[^]]*\\]" named "${dynamic}")
  string(REGEX MATCHALL "${library}[^ \t\n]* =>" brought "${loaded}")
  if(named OR brought)
    string(APPEND found "\n  ${name}: ${named} ${brought}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${BINARY} needs libraries it must not:${found}")
endif()
