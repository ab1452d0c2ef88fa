# The fuzz programs, one per target: tests/fuzz/NAME_fuzz.cpp becomes fuzz-NAME.
# Configured with clang++ and VIRELO_FUZZ=ON by tools/fuzz.sh.
set(VIRELO_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

virelo_core(virelo_core_fuzz)
target_compile_options(virelo_core_fuzz PUBLIC ${VIRELO_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
target_link_options(virelo_core_fuzz PUBLIC ${VIRELO_FUZZ_SANITIZERS})

file(GLOB VIRELO_FUZZ_BODIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
file(GLOB VIRELO_TEST_SUPPORT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
add_library(virelo_fuzz_bodies STATIC ${VIRELO_FUZZ_BODIES} ${VIRELO_TEST_SUPPORT}
            ${PROJECT_SOURCE_DIR}/tests/fuzz/targets.cpp)
target_include_directories(virelo_fuzz_bodies PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(virelo_fuzz_bodies PRIVATE ${VIRELO_WARNINGS})
target_link_libraries(virelo_fuzz_bodies PUBLIC virelo_core_fuzz)

foreach(body ${VIRELO_FUZZ_BODIES})
  get_filename_component(name ${body} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(fuzz-${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/entry.cpp)
  target_compile_definitions(fuzz-${name} PRIVATE VIRELO_FUZZ_TARGET="${name}")
  target_compile_options(fuzz-${name} PRIVATE ${VIRELO_WARNINGS})
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz-${name} PRIVATE virelo_fuzz_bodies)
endforeach()
