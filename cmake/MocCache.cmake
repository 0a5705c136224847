# moc through a result cache kept beside the compiler cache (see moc-cache.py):
# every target runs moc on its own sources, and a fresh checkout would
# otherwise repeat a few hundred runs that an earlier one on the machine made.
# On when the build compiles through ccache (scripts/build.sh does when it is
# installed) and python3 is there; -DZUB_MOC_CACHE=OFF turns it off.
option(ZUB_MOC_CACHE "Keep moc's results beside the compiler cache" ON)
# The system's interpreter first: a version manager's shim in PATH can take
# longer to start than moc itself.
find_program(ZUB_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZUB_PYTHON3 python3)
set(ZUB_MOC_WRAPPER "")
if(ZUB_MOC_CACHE AND ZUB_PYTHON3 AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(ZUB_MOC_WRAPPER ${CMAKE_BINARY_DIR}/moc-cached)
  file(GENERATE OUTPUT ${ZUB_MOC_WRAPPER}
    CONTENT "#!/bin/sh\nexec '${ZUB_PYTHON3}' '${CMAKE_CURRENT_LIST_DIR}/moc-cache.py' --moc '$<TARGET_FILE:Qt6::moc>' --source '${CMAKE_SOURCE_DIR}' --binary '${CMAKE_BINARY_DIR}' -- \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# zub_moc_cache_targets(<dir>): every AUTOMOC target defined in <dir> and
# below runs moc through the cache.
function(zub_moc_cache_targets dir)
  if(NOT ZUB_MOC_WRAPPER)
    return()
  endif()
  zub_targets_below(targets ${dir})
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_property(TARGET ${t} PROPERTY AUTOMOC_EXECUTABLE ${ZUB_MOC_WRAPPER})
    endif()
  endforeach()
endfunction()
