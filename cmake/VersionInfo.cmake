# SPDX-License-Identifier: GPL-3.0-or-later
# zumbira_add_version_info(<target> PRODUCT_NAME <text> [COMPANY_NAME <text>]
#     [LEGAL_COPYRIGHT <text>] [FILE_DESCRIPTION <text>] [INTERNAL_NAME <text>]
#     [ORIGINAL_FILENAME <text>] [COMMENTS <text>] [LEGAL_TRADEMARKS <text>]
#     [PRIVATE_BUILD <text>] [SPECIAL_BUILD <text>])
#
# Lays the target's version block (platform/VersionBlock.h) into its ELF section
# ".zumbira_version": translation 0411 (Japanese) with code page 03A4, and a string table with
# all twelve keys, UTF-8. FileVersion and ProductVersion are the project's version.
#
# The block is a generated source file holding one constant array placed in that section. The
# section is allocated (part of the loaded image), and strip removes only symbols and
# non-allocated debugging sections, so the block survives `strip` and `strip --strip-all`.
# Nothing else refers to the array; the "used" attribute keeps the compiler from dropping it,
# and the linker keeps it because the program is not linked with --gc-sections.
set(ZUMBIRA_VERSION_INFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionInfoBlock.cpp.in)

# Sets ARG_<key> in the caller's scope unless the call gave it.
macro(_zumbira_version_default key value)
  if(NOT DEFINED ARG_${key})
    set(ARG_${key} "${value}")
  endif()
endmacro()

function(zumbira_add_version_info target)
  set(keys PRODUCT_NAME COMPANY_NAME LEGAL_COPYRIGHT FILE_DESCRIPTION INTERNAL_NAME
           ORIGINAL_FILENAME COMMENTS LEGAL_TRADEMARKS PRIVATE_BUILD SPECIAL_BUILD)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "${keys}" "")
  if(NOT DEFINED ARG_PRODUCT_NAME)
    message(FATAL_ERROR "zumbira_add_version_info(${target}): PRODUCT_NAME is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zumbira_add_version_info(${target}): unknown ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  _zumbira_version_default(COMPANY_NAME "Pelmora Software")
  _zumbira_version_default(LEGAL_COPYRIGHT "Copyright (C) Pelmora Software")
  _zumbira_version_default(FILE_DESCRIPTION "${ARG_PRODUCT_NAME}")
  _zumbira_version_default(INTERNAL_NAME "${target}")
  _zumbira_version_default(ORIGINAL_FILENAME "${target}")
  set(ARG_FILE_VERSION "${PROJECT_VERSION}")
  set(ARG_PRODUCT_VERSION "${PROJECT_VERSION}")

  # Each value becomes the body of a C++ string literal.
  foreach(key IN LISTS keys ITEMS FILE_VERSION PRODUCT_VERSION)
    set(text "${ARG_${key}}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    set(VERSION_${key} "${text}")
  endforeach()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${ZUMBIRA_VERSION_INFO_TEMPLATE} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
