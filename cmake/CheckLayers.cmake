# The layering check of one target, run by the build (see vellumor_check_layers): fails when
# a file of the target, or any file of the project it includes however deep, includes a
# header owned by a library the target does not link.
#   LIST     a file setting CHECK_TARGET, CHECK_ALLOWED (the target and the libraries it
#            links), CHECK_FILES (its sources and headers) and CHECK_ROOT (the folder the
#            project's includes are written from)
#   MAP      lines "header=owner" of every header of the project, relative to CHECK_ROOT
#   STAMP    touched when the check passes
#   DEPFILE  (optional) written with every file the check read, so that the build runs the
#            check again when any of them changes
#
# Includes are followed as the compiler finds them: a quoted name first beside the including
# file, then from the project's root; names found in neither (system headers) are left out.
cmake_minimum_required(VERSION 3.25)
include(${LIST})
file(STRINGS ${MAP} lines)
foreach(line ${lines})
  string(FIND "${line}" "=" at)
  string(SUBSTRING "${line}" 0 ${at} header)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${line}" ${at} -1 owner)
  set("owner_${header}" ${owner})
endforeach()

# Every file to read, with the target's own file that reached it ("origin_<file>") and the
# headers in between ("via_<file>", empty for the target's own files).
set(errors "")
set(pending "")
# Queues a file to read, once: with the target's own file that reached it and the headers
# in between.
macro(queue_file queued reachedFrom through)
  if(NOT DEFINED "origin_${queued}")
    set("origin_${queued}" ${reachedFrom})
    set("via_${queued}" "${through}")
    list(APPEND pending ${queued})
  endif()
endmacro()
foreach(file ${CHECK_FILES})
  queue_file(${file} ${file} "")
endforeach()
set(read "")
while(pending)
  list(POP_FRONT pending file)
  list(APPEND read ${file})
  set(origin "${origin_${file}}")
  # the headers between the target's own file and the includes of this one
  set(chain "${via_${file}}")
  if(NOT origin STREQUAL file)
    file(RELATIVE_PATH through ${CHECK_ROOT} ${file})
    list(APPEND chain ${through})
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(include ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${include}")
    if(EXISTS ${dir}/${name} AND NOT IS_DIRECTORY ${dir}/${name})
      get_filename_component(found ${dir}/${name} ABSOLUTE)
    elseif(EXISTS ${CHECK_ROOT}/${name} AND NOT IS_DIRECTORY ${CHECK_ROOT}/${name})
      get_filename_component(found ${CHECK_ROOT}/${name} ABSOLUTE)
    else()
      continue()
    endif()
    file(RELATIVE_PATH header ${CHECK_ROOT} ${found})
    if(DEFINED "owner_${header}")
      set(owner "${owner_${header}}")
      if(NOT owner IN_LIST CHECK_ALLOWED)
        set(through "")
        if(chain)
          list(JOIN chain " -> " through)
          set(through " (through ${through})")
        endif()
        string(APPEND errors
          "\n  ${origin} includes ${header} of ${owner}${through}, which ${CHECK_TARGET} does not link")
        # what that header includes is its own library's affair, checked with it
        continue()
      endif()
    endif()
    queue_file(${found} ${origin} "${chain}")
  endforeach()
endwhile()
if(DEFINED DEPFILE)
  list(JOIN read " " depends)
  file(WRITE ${DEPFILE} "${STAMP}: ${depends}\n")
endif()
if(errors)
  message(FATAL_ERROR "Wrong-way includes:${errors}")
endif()
file(TOUCH ${STAMP})
