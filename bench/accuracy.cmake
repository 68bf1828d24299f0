# How well -c, -d and --trace tell code from data on programs built with cl65,
# against the linker's map files; run by hand with
# `cmake --build <dir> --target bench_accuracy` (make bench), never by ctest.
add_executable(analysis_accuracy EXCLUDE_FROM_ALL analysis_accuracy.cpp run6502.cpp)
target_include_directories(analysis_accuracy PRIVATE ${PROJECT_SOURCE_DIR})
kit_warnings(analysis_accuracy)
target_compile_definitions(analysis_accuracy PRIVATE KAVO_BINARY="$<TARGET_FILE:kavo>"
                           ACCURACY_SOURCES="${CMAKE_CURRENT_SOURCE_DIR}/accuracy")
add_dependencies(analysis_accuracy kavo)
add_custom_target(bench_accuracy COMMAND analysis_accuracy ${CMAKE_CURRENT_BINARY_DIR}/accuracy-work
                  DEPENDS analysis_accuracy kavo USES_TERMINAL)
