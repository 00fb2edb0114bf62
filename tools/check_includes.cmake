# Fails when a source file under SOURCE reaches a header by a path of its
# own ("../job/x.h", "/abs/x.h"): such a path would get round the include
# root of its layer, which is how the build keeps the layers in order.
file(GLOB_RECURSE files "${SOURCE}/*.h" "${SOURCE}/*.cpp")
set(found "")
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(\\.|/)")
  foreach(line ${lines})
    file(RELATIVE_PATH name "${SOURCE}" "${file}")
    string(APPEND found "\n  src/${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that get round the layers' include roots:${found}")
endif()
