# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
#
# The DEB generator of this CMake writes the md5sums of the debug-symbols
# package with the absolute paths of its staging folder instead of paths
# relative to /, so dpkg cannot check the files, and the package holds the
# build folder's path and differs between two output folders. The package is
# unpacked, its md5sums written relative, and packed again with dpkg-deb;
# every entry keeps the time of SOURCE_DATE_EPOCH (set for cpack by
# CPackProject.cmake, which dpkg-deb honours as well).
# CPACK_PACKAGE_FILES: the packages where cpack built them, before it copies
# them to the output folder.
set(ddebs ${CPACK_PACKAGE_FILES})
list(FILTER ddebs INCLUDE REGEX "\\.ddeb$")
foreach(ddeb IN LISTS ddebs)
  set(tree "${ddeb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${ddeb}" "${tree}" RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "Cannot unpack ${ddeb}")
  endif()
  file(READ "${tree}/DEBIAN/md5sums" sums)
  string(REGEX REPLACE "  [^\n]*/usr/lib/debug/" "  usr/lib/debug/" sums "${sums}")
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${ddeb}"
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(result)
    message(FATAL_ERROR "Cannot pack ${ddeb}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
