# Finds what the build needs from the system and, where something is missing, stops with one
# sentence naming the Debian package that brings it (scripts/install-deps installs them all).

# gt_need_library(<var> <library> <header> <debian-package>): <var>_LIBRARY and <var>_INCLUDE_DIR.
function(gt_need_library var library header package)
  find_library(${var}_LIBRARY ${library})
  find_path(${var}_INCLUDE_DIR ${header})
  if(NOT ${var}_LIBRARY OR NOT ${var}_INCLUDE_DIR)
    gt_missing_package(${package} "the library ${library} (${header})")
  endif()
endfunction()

# gt_missing_package(<debian-package> <what>): the configure step ends with one sentence.
function(gt_missing_package package what)
  message(FATAL_ERROR "${what} was not found: install the Debian package ${package} "
                      "(scripts/install-deps installs every package the build needs).")
endfunction()
