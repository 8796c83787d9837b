# The plain reference implementation of the fill, a library of its own: the
# differential tests compare the engine with it, and bench_solver times the
# two side by side, without compiling test sources into the benchmarks.
# Included from tests/engine and, when the tests are not built, from bench/.
add_library(tessaly_reference STATIC ${CMAKE_CURRENT_LIST_DIR}/referenceinpaint.cpp)
target_include_directories(tessaly_reference PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(tessaly_reference SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(tessaly_reference PRIVATE opencv_core opencv_imgproc)
set_target_properties(tessaly_reference PROPERTIES AUTOMOC OFF)
tessaly_warnings(tessaly_reference)
