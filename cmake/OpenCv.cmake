# OpenCV for the operations of one's own that stand on it (PlanesAsMats.h);
# without it everything else builds, and such an operation's box names the
# packages it needs. Debian's libopencv-core-dev and libopencv-imgproc-dev
# hold the headers and the libraries without OpenCV's CMake files (those come
# with libopencv-dev and twenty packages more), so they are found by their
# files. OpenCV::OpenCV carries them, the headers as the system's so that the
# warnings of a module stay its own.
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
find_library(OPENCV_CORE_LIBRARY opencv_core)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc)
if(OPENCV_INCLUDE_DIR AND OPENCV_CORE_LIBRARY AND OPENCV_IMGPROC_LIBRARY)
  set(OpenCV_FOUND TRUE)
  add_library(OpenCV::OpenCV INTERFACE IMPORTED)
  target_include_directories(OpenCV::OpenCV SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
  target_link_libraries(OpenCV::OpenCV INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
else()
  set(OpenCV_FOUND FALSE)
  message(STATUS "OpenCV not found: operations of one's own cannot use it (install libopencv-core-dev and libopencv-imgproc-dev)")
endif()
