# One interface target carries the flags every target of ours is built with.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra)

if(PIASKOWNICA_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
