# One interface target carries the flags every target of ours is built with.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra)
# Release keeps its assertions: they guard our own invariants, and cost little.
# Compile options follow the build type's flags, so this undoes their -DNDEBUG.
target_compile_options(project_options INTERFACE -UNDEBUG)
# Nothing here reads errno after arithmetic; with it kept, each std::sqrt
# carries a call for negative arguments, and a person's loop that takes a
# square root per pixel (an edge strength) cannot become vector code.
target_compile_options(project_options INTERFACE -fno-math-errno)

if(PIASKOWNICA_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# For the loops split across the cores; it cannot be combined with the above.
if(PIASKOWNICA_THREAD_SANITIZE)
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()
