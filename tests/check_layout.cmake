# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source outside the core includes one of the core's internal
# headers (a header in an internal/ folder). The core (platform/, stations/,
# observations/, export/) and its tests, benchmarks and fuzz targets may;
# another module includes only its own folder's internal headers (plots/ its
# plots/internal/); the window, the command line and every other module see
# only the public headers. Run as: cmake -DROOT=<source folder> -P check_layout.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(offenders "")
foreach(source IN LISTS sources)
  if(source MATCHES "^(platform|stations|observations|export|tests|bench|fuzz|build[^/]*|\\.[^/]*)/")
    continue()
  endif()
  string(REGEX REPLACE "/.*" "" folder "${source}")
  file(STRINGS ${ROOT}/${source} lines REGEX "^#include \"[^\"]*/internal/")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include \"${folder}/internal/")
      continue()
    endif()
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "internal headers included outside the core:\n  ${text}")
endif()
