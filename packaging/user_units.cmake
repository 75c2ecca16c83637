# Run at install time, when CMAKE_INSTALL_PREFIX is where the programs land
# (the package's /usr under CPack, --prefix for cmake --install): writes the
# user units with the executables' absolute paths. Needs OVRIN_UNITS_SOURCE,
# OVRIN_UNITS_OUTPUT and OVRIN_BINDIR (relative to the prefix).

# A path as one word of ExecStart: systemd's specifiers and variables
# escaped, quoted when it holds blanks.
function(unit_word path out)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  string(REPLACE "$" "$$" path "${path}")
  if(path MATCHES "[ \t]")
    set(path "\"${path}\"")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

unit_word("${CMAKE_INSTALL_PREFIX}/${OVRIN_BINDIR}/ovrin" OVRIN_EXEC)
unit_word("${CMAKE_INSTALL_PREFIX}/${OVRIN_BINDIR}/ovrin-account-service" ACCOUNT_SERVICE_EXEC)
foreach(unit ovrin.service ovrin-account-service.service)
  configure_file("${OVRIN_UNITS_SOURCE}/${unit}.in" "${OVRIN_UNITS_OUTPUT}/${unit}" @ONLY)
endforeach()
