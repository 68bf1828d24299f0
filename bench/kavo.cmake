# kavo's benchmark against cc65's da65 on a set of generated programs; run by hand
# with `cmake --build <dir> --target bench_kavo` (make bench), never by ctest.
add_executable(kavo_bench EXCLUDE_FROM_ALL kavo_bench.cpp run_sample.cpp)
target_include_directories(kavo_bench PRIVATE ${PROJECT_SOURCE_DIR})
kit_warnings(kavo_bench)
target_compile_definitions(kavo_bench PRIVATE KAVO_BINARY="$<TARGET_FILE:kavo>")
add_dependencies(kavo_bench kavo)
add_custom_target(bench_kavo COMMAND kavo_bench DEPENDS kavo_bench kavo USES_TERMINAL)
