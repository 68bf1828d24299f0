# The cost of the other syntaxes against kavo's own, run by hand with
# `cmake --build <dir> --target bench_syntax` (make bench), never by ctest.
add_executable(syntax_bench EXCLUDE_FROM_ALL syntax_bench.cpp run_sample.cpp)
target_include_directories(syntax_bench PRIVATE ${PROJECT_SOURCE_DIR})
kit_warnings(syntax_bench)
target_compile_definitions(syntax_bench PRIVATE KAVO_BINARY="$<TARGET_FILE:kavo>")
add_dependencies(syntax_bench kavo)
add_custom_target(bench_syntax COMMAND syntax_bench DEPENDS syntax_bench kavo USES_TERMINAL)
