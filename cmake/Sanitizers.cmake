# SPDX-License-Identifier: GPL-3.0-or-later
# ZUMBIRA_SANITIZE takes a compiler sanitizer list: "address,undefined" or "thread".
set(ZUMBIRA_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(ZUMBIRA_SANITIZE)
  add_compile_options(-fsanitize=${ZUMBIRA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZUMBIRA_SANITIZE})
endif()
