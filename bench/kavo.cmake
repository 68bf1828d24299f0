# kavo's benchmark against cc65's da65 on a set of generated programs; run by hand
# with `cmake --build <dir> --target bench_kavo` (make bench), never by ctest.
add_executable(kavo_bench EXCLUDE_FROM_ALL kavo_bench.cpp run_sample.cpp)
target_include_directories(kavo_bench PRIVATE ${PROJECT_SOURCE_DIR})
kit_warnings(kavo_bench)
target_compile_definitions(kavo_bench PRIVATE KAVO_BINARY="$<TARGET_FILE:kavo>")
add_dependencies(kavo_bench kavo)
# The floor under a run: the same output files written by a process that does nothing else.
add_executable(kavo_output_floor EXCLUDE_FROM_ALL output_floor.cpp)
target_link_libraries(kavo_output_floor PRIVATE kavo_model)
kit_warnings(kavo_output_floor)
if(KIT_STATIC_KAVO AND NOT KIT_SANITIZE)
  target_link_options(kavo_output_floor PRIVATE -static)
endif()
target_compile_definitions(kavo_bench PRIVATE OUTPUT_FLOOR_BINARY="$<TARGET_FILE:kavo_output_floor>")
add_dependencies(kavo_bench kavo_output_floor)
add_custom_target(bench_kavo COMMAND kavo_bench DEPENDS kavo_bench kavo kavo_output_floor USES_TERMINAL)
