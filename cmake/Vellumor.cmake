# Helpers shared by every folder's CMakeLists.txt.
#
#   vellumor_library(NAME [SOURCES files...] [EXCLUDE files...] [HEADERS files...]
#                    [DEPS libs...])
#       A static library of every *.cpp directly in the calling folder (or of the SOURCES
#       given, for a folder split into two libraries; EXCLUDE leaves files out), or with
#       HEADERS a header-only library of those headers. Headers are included by their path
#       from the project root ("wiki/mwWriter.h").
#   vellumor_tests(LABEL [DEPS libs...] [ENV VAR=VALUE...])
#       One GoogleTest executable <LABEL>_tests of every tests/*.cpp of the calling
#       folder, registered with CTest under the label LABEL. Skipped in fuzz builds.
#   vellumor_fuzzer(NAME SOURCE file CORPUS dir [DEPS libs...])
#       A libFuzzer target, built only with VELLUMOR_FUZZ; CTest runs it once over
#       every file of its seed corpus (label "fuzz"); build-fuzz/fuzzers.list names each
#       target with its program and corpus for scripts/fuzz.
#   vellumor_bench(NAME SOURCES files... [DEPS libs...])
#       A benchmark program; built, never run by the tests.

add_custom_target(fuzzers)

# The environment of a test: the given VAR=VALUE entries, plus, in address-sanitizer and
# fuzz builds, the leak checker's suppressions for caches that libraries keep until exit,
# and in thread-sanitizer builds the suppressions for races inside system libraries.
function(vellumor_test_environment out)
  set(env ${ARGN})
  if(VELLUMOR_SANITIZE_KIND STREQUAL "address" OR VELLUMOR_FUZZ)
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  elseif(VELLUMOR_SANITIZE_KIND STREQUAL "thread")
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:print_suppressions=0:second_deadlock_stack=1")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# The environment of tests that run through SDL2 on an X server.
function(vellumor_sdl_x11_environment out)
  vellumor_test_environment(env VELLUMOR_BACKEND=sdl SDL_VIDEODRIVER=x11
    FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/platform/win/fonts/fonts.conf)
  # Xlib is built without frame pointers: the leak checker needs the full unwinder to see
  # which Xlib routine a block came from (lsan.supp names one).
  if(VELLUMOR_SANITIZE_KIND STREQUAL "address")
    list(APPEND env "ASAN_OPTIONS=fast_unwind_on_malloc=0")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# The SdlX11* tests of a test program run through SDL2 on a real X server: as <label>_sdl_xvfb
# under Xvfb, and as <label>_sdl_openbox under Xvfb with a window manager (openbox), as on
# a desktop; skipped (77) when Xvfb or openbox is missing.
function(vellumor_sdl_x11_tests label target)
  set(run ${CMAKE_SOURCE_DIR}/platform/win/tests/xvfb-run-tests.sh)
  add_test(NAME ${label}_sdl_xvfb COMMAND sh ${run} $<TARGET_FILE:${target}> SdlX11*)
  add_test(NAME ${label}_sdl_openbox COMMAND sh ${run} --openbox $<TARGET_FILE:${target}> SdlX11*)
  vellumor_sdl_x11_environment(env)
  set_tests_properties(${label}_sdl_xvfb ${label}_sdl_openbox PROPERTIES LABELS ${label}
    SKIP_RETURN_CODE 77 TIMEOUT 270 ENVIRONMENT "${env}")
endfunction()

# The tests of a test program that Filter picks run through SDL2 on an X server of 8 bits
# per pixel, whose pixels index a colour map (256 colours): as <label>_sdl_xvfb8 under Xvfb,
# and as <label>_sdl_openbox8 with a window manager besides; skipped (77) as above.
function(vellumor_sdl_x11_8bit_tests label target filter)
  set(run ${CMAKE_SOURCE_DIR}/platform/win/tests/xvfb-run-tests.sh)
  add_test(NAME ${label}_sdl_xvfb8 COMMAND sh ${run} --depth 8 $<TARGET_FILE:${target}> ${filter})
  add_test(NAME ${label}_sdl_openbox8 COMMAND sh ${run} --depth 8 --openbox
    $<TARGET_FILE:${target}> ${filter})
  vellumor_sdl_x11_environment(env)
  set_tests_properties(${label}_sdl_xvfb8 ${label}_sdl_openbox8 PROPERTIES LABELS ${label}
    SKIP_RETURN_CODE 77 TIMEOUT 270 ENVIRONMENT "${env}")
endfunction()

function(vellumor_library name)
  cmake_parse_arguments(A "" "" "SOURCES;EXCLUDE;HEADERS;DEPS" ${ARGN})
  if(A_HEADERS)
    set(srcs "")
  elseif(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(excluded ${A_EXCLUDE})
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
  endif()
  # The headers the library owns, for the layering check: those of its sources, or for a
  # whole folder every header but those of the sources left out.
  set(headers "")
  if(A_HEADERS)
    list(TRANSFORM A_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
  elseif(A_SOURCES)
    foreach(src ${srcs})
      string(REGEX REPLACE "\\.(cpp|c)$" ".h" header ${src})
      if(EXISTS ${header})
        list(APPEND headers ${header})
      endif()
    endforeach()
  else()
    file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded ${A_EXCLUDE})
      string(REGEX REPLACE "\\.(cpp|c)$" ".h" header ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
      list(REMOVE_ITEM headers ${header})
    endforeach()
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    # a header-only library, or a folder whose first sources are still to come
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  set_target_properties(${name} PROPERTIES VELLUMOR_HEADERS "${headers}")
  # The folder's first library is its main one: it owns the folder's headers that no
  # target claims (header-only helpers of its tests, for one).
  get_property(main DIRECTORY PROPERTY VELLUMOR_FOLDER_LIBRARY)
  if(NOT main)
    set_property(DIRECTORY PROPERTY VELLUMOR_FOLDER_LIBRARY ${name})
  endif()
endfunction()

# The libraries Target links, directly or through others (targets of this project only).
function(vellumor_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${current} ${property})
      foreach(lib ${libs})
        if(TARGET ${lib} AND NOT lib IN_LIST seen)
          get_target_property(imported ${lib} IMPORTED)
          if(NOT imported)
            list(APPEND seen ${lib})
            list(APPEND pending ${lib})
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The owner of every header of the project, as lines "header=owner" (paths from the root)
# in the file Out; a header without an owner stops the configuration. Owners, in this order:
# the library made with vellumor_library that lists it; the target (library or program)
# built from the source file of the same name beside it; the main library of its folder
# (see vellumor_library); the folder's only target.
function(vellumor_header_owners out dirs targets)
  foreach(target ${targets})
    get_property(headers TARGET ${target} PROPERTY VELLUMOR_HEADERS)
    foreach(header ${headers})
      file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR} ${header})
      set("owner_${header}" ${target})
    endforeach()
  endforeach()
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${sourceDir})
      string(REGEX REPLACE "\\.(cpp|c)$" ".h" header ${source})
      if(NOT header STREQUAL source AND EXISTS ${header})
        file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR} ${header})
        if(NOT DEFINED "owner_${header}")
          set("owner_${header}" ${target})
        endif()
      endif()
    endforeach()
  endforeach()
  set(map "")
  set(unowned "")
  foreach(dir ${dirs})
    if(dir STREQUAL CMAKE_SOURCE_DIR)
      continue()
    endif()
    get_property(main DIRECTORY ${dir} PROPERTY VELLUMOR_FOLDER_LIBRARY)
    get_property(dirTargets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(built "")
    foreach(target ${dirTargets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|INTERFACE_LIBRARY)$")
        list(APPEND built ${target})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(header ${headers})
      # a header of a folder with a CMakeLists.txt of its own belongs to that folder
      set(nested FALSE)
      foreach(subdir ${subdirs})
        string(FIND "${header}" "${subdir}/" at)
        if(at EQUAL 0)
          set(nested TRUE)
        endif()
      endforeach()
      if(nested)
        continue()
      endif()
      file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR} ${header})
      if(NOT DEFINED "owner_${header}")
        list(LENGTH built count)
        if(main)
          set("owner_${header}" ${main})
        elseif(count EQUAL 1)
          set("owner_${header}" ${built})
        else()
          list(APPEND unowned ${header})
          continue()
        endif()
      endif()
      string(APPEND map "${header}=${owner_${header}}\n")
    endforeach()
  endforeach()
  # (a fuzz build leaves out the programs and tests that own the rest)
  if(unowned AND NOT VELLUMOR_FUZZ)
    list(JOIN unowned "\n  " unowned)
    message(FATAL_ERROR "Headers without an owner (a library or program whose sources they "
      "belong to):\n  ${unowned}")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT "${map}")
endfunction()

# The layering, checked by the build: every program and library of the project gets a step,
# run before it is built and again whenever one of the files it reads changes, that fails on
# an include, direct or through other headers, of a header owned by a library the target
# does not link (cmake/CheckLayers.cmake).
function(vellumor_check_layers)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(allDirs "")
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND allDirs ${dir})
    get_property(dirTargets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${dirTargets})
    list(APPEND dirs ${subdirs})
  endwhile()
  set(layers ${CMAKE_BINARY_DIR}/layers)
  vellumor_header_owners(${layers}/headers.txt "${allDirs}" "${targets}")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    vellumor_link_closure(${target} allowed)
    # A program that must do without some libraries (VELLUMOR_MUST_NOT_LINK) links none of
    # them, not even through another library.
    get_property(forbidden TARGET ${target} PROPERTY VELLUMOR_MUST_NOT_LINK)
    foreach(lib ${forbidden})
      if(lib IN_LIST allowed)
        message(FATAL_ERROR "${target} must not link ${lib}, but links it")
      endif()
    endforeach()
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_property(headers TARGET ${target} PROPERTY VELLUMOR_HEADERS)
    set(files "")
    foreach(file ${sources} ${headers})
      if(file MATCHES "\\.(cpp|c|h)$")
        get_filename_component(file ${file} ABSOLUTE BASE_DIR ${sourceDir})
        # Files the build generates (form resources) are made after the check runs, and
        # include nothing of other layers.
        string(FIND "${file}" "${CMAKE_BINARY_DIR}/" inBuild)
        if(NOT inBuild EQUAL 0)
          list(APPEND files ${file})
        endif()
      endif()
    endforeach()
    vellumor_layers_list(${layers}/${target}.cmake ${target} "${target};${allowed}" "${files}")
    add_custom_command(OUTPUT ${layers}/${target}.stamp
      COMMAND ${CMAKE_COMMAND} -DLIST=${layers}/${target}.cmake -DMAP=${layers}/headers.txt
        -DSTAMP=${layers}/${target}.stamp -DDEPFILE=${layers}/${target}.d
        -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
      DEPENDS ${files} ${layers}/${target}.cmake ${layers}/headers.txt
        ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
      DEPFILE ${layers}/${target}.d
      COMMENT "Checking the layering of ${target}" VERBATIM)
    add_custom_target(${target}_layers DEPENDS ${layers}/${target}.stamp)
    add_dependencies(${target} ${target}_layers)
  endforeach()
  # The check itself, on a target that links only the run-time: an include of the widget
  # layer is refused, made directly or through a header of the project, and only that one.
  foreach(case direct indirect)
    vellumor_layers_list(${layers}/fixture-${case}.cmake layers_fixture
      "layers_fixture;vellumor_rtl" ${CMAKE_SOURCE_DIR}/cmake/tests/WrongWayInclude-${case}.cpp)
    add_test(NAME layers_refuse_a_wrong_way_include_${case}
      COMMAND ${CMAKE_COMMAND} -DLIST=${layers}/fixture-${case}.cmake
        -DMAP=${layers}/headers.txt -DSTAMP=${layers}/fixture-${case}.stamp
        -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  endforeach()
  set(fixture "cmake/tests/WrongWayInclude")
  set_tests_properties(layers_refuse_a_wrong_way_include_direct PROPERTIES LABELS layers
    PASS_REGULAR_EXPRESSION
      "${fixture}-direct.cpp includes widgets/UcForms.h of vellumor_widgets, which layers_fixture does not link"
    FAIL_REGULAR_EXPRESSION "SysUtils|through")
  set_tests_properties(layers_refuse_a_wrong_way_include_indirect PROPERTIES LABELS layers
    PASS_REGULAR_EXPRESSION
      "${fixture}-indirect.cpp includes widgets/UcForms.h of vellumor_widgets \\(through ${fixture}.h\\), which layers_fixture does not link"
    FAIL_REGULAR_EXPRESSION "SysUtils")
endfunction()

# Writes the list file of one target's layering check: the target, the libraries it may
# include from, and its files.
function(vellumor_layers_list out target allowed files)
  file(CONFIGURE OUTPUT ${out} CONTENT
    "set(CHECK_TARGET ${target})\nset(CHECK_ALLOWED ${allowed})\nset(CHECK_FILES ${files})\nset(CHECK_ROOT ${CMAKE_SOURCE_DIR})\n")
endfunction()

function(vellumor_tests label)
  if(VELLUMOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${exe} PRIVATE
    VELLUMOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELLUMOR_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata")
  # The tests' own code is compiled for debugging rather than speed (the code under test keeps
  # the build type's): it runs for moments, while optimising GoogleTest's expanded assertions
  # took twice as long as the rest of each test's compilation.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
  # In the syntax-only check parsing is the whole cost, and GoogleTest's headers were most of
  # it: each test program parses them once, into a precompiled header.
  if(VELLUMOR_SYNTAX_ONLY)
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h>)
  endif()
  vellumor_test_environment(env ${A_ENV})
  if(env)
    # Test discovery loses all but the first of several ENVIRONMENT entries, so the
    # executable is started through "cmake -E env", which discovery does pass on.
    set_target_properties(${exe} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  endif()
  # Parameterised tests are named by their index: printed values may hold addresses,
  # which would rename the tests with every build. Listing the tests of a sanitizer build
  # on a busy machine can take longer than discovery's default five seconds.
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${label})
endfunction()

function(vellumor_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  # the libraries the fuzz build compiles, for a syntax-only build that leaves them out
  set_property(GLOBAL APPEND PROPERTY VELLUMOR_FUZZED_LIBRARIES ${A_DEPS})
  if(NOT VELLUMOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCE})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${A_CORPUS})
  set_property(GLOBAL APPEND PROPERTY VELLUMOR_FUZZERS "${name} $<TARGET_FILE:${name}> ${A_CORPUS}")
  vellumor_test_environment(env)
  set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz ENVIRONMENT "${env}")
endfunction()

function(vellumor_bench name)
  if(VELLUMOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vellumor_bench_reference Threads::Threads)
endfunction()

# Compiles form files into target: vellumor-formres converts them at build time into one
# source file that defines FUNCTION, which returns the resource module holding each form's
# component stream under its class name.
# A syntax-only build (VELLUMOR_SYNTAX_ONLY) has no converter to run and leaves them out.
function(vellumor_form_resources target function)
  if(VELLUMOR_SYNTAX_ONLY)
    return()
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND vellumor-formres ${out} ${function} ${ARGN}
    DEPENDS vellumor-formres ${ARGN}
    COMMENT "Converting the form files of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
