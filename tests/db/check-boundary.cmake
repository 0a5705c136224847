cmake_minimum_required(VERSION 3.16)

# The data module is the boundary of the database layer: outside console/db
# no source includes a header of the access layer (console/db/access) or of
# a database client library. Run with -DSOURCE_DIR=<top of the sources>.

file(GLOB access_headers RELATIVE "${SOURCE_DIR}/console/db/access" "${SOURCE_DIR}/console/db/access/*.h")
set(client_headers "^(mysql|mariadb/|errmsg\\.h|sql\\.h|sqlext\\.h|sqltypes\\.h|sqlucode\\.h|odbcinst\\.h|firebird/|ibase\\.h|iberror\\.h|sqlite3|sqlcipher/)")

file(GLOB_RECURSE sources
  "${SOURCE_DIR}/console/*.h" "${SOURCE_DIR}/console/*.cpp"
  "${SOURCE_DIR}/service/*.h" "${SOURCE_DIR}/service/*.cpp"
  "${SOURCE_DIR}/shared/*.h" "${SOURCE_DIR}/shared/*.cpp")

set(offending "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
  if(relative MATCHES "^console/db/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    get_filename_component(name "${included}" NAME)
    if(name IN_LIST access_headers OR included MATCHES "${client_headers}")
      string(APPEND offending "\n  ${relative}: ${included}")
    endif()
  endforeach()
endforeach()

if(offending)
  message(FATAL_ERROR "Includes of the database access layer or a client library outside console/db:${offending}")
endif()
message(STATUS "No file outside console/db includes an access or client library header.")
