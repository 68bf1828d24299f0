# kavo's --verify, --check and --html against the runs they follow; run by hand with
# `cmake --build <dir> --target bench_verify` (make bench), never by ctest.
add_executable(verify_bench EXCLUDE_FROM_ALL verify_bench.cpp run_sample.cpp)
target_include_directories(verify_bench PRIVATE ${PROJECT_SOURCE_DIR})
kit_warnings(verify_bench)
target_compile_definitions(verify_bench PRIVATE KAVO_BINARY="$<TARGET_FILE:kavo>")
add_dependencies(verify_bench kavo)
add_custom_target(bench_verify COMMAND verify_bench DEPENDS verify_bench kavo USES_TERMINAL)

# Peak memory and time of --check on the worst sources for the verifier's bounds;
# run by hand with `cmake --build <dir> --target bench_verify_bounds` (make bench).
add_custom_target(bench_verify_bounds
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/verify_bounds_bench.sh $<TARGET_FILE:kavo> ${PROJECT_SOURCE_DIR}
  DEPENDS kavo USES_TERMINAL)
