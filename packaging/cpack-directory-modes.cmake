# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack between installing into its staging folder and packing that folder. CPack makes
# the folders under the packager's umask, which may be 077; a package's folders are 0755
# whatever it was.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY MATCHES "/_CPack_Packages/"
   OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  # Anywhere else the glob below would reach folders that are not the package's.
  message(FATAL_ERROR "no CPack staging folder: '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
