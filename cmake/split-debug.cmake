# Moves a linked module's debug information into MODULE.debug beside it and
# strips the module, tied to that file by a debug link (its name and CRC), so
# that debuggers and addr2line still read the module's addresses.
#   cmake -DOBJCOPY=<objcopy> -DMODULE=<file> -P split-debug.cmake
# On failure both files are removed, so that the next build links anew.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${MODULE}" "${MODULE}.debug")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "split-debug: ${command} failed (${result})")
  endif()
endfunction()

run("${OBJCOPY}" --only-keep-debug "${MODULE}" "${MODULE}.debug")
run("${OBJCOPY}" --strip-debug "--add-gnu-debuglink=${MODULE}.debug" "${MODULE}")
