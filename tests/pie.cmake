# Fails when a helper is not a position-independent executable (ELF type ET_DYN), so that every
# one keeps address randomisation however it is linked.
foreach(program ${PROGRAMS})
  file(READ ${program} magic LIMIT 4 HEX)
  file(READ ${program} type OFFSET 16 LIMIT 2 HEX)
  if(NOT magic STREQUAL "7f454c46")
    message(FATAL_ERROR "${program} is not an ELF program")
  endif()
  # e_type, little-endian: 3 is ET_DYN (position-independent), 2 ET_EXEC (fixed addresses).
  if(NOT type STREQUAL "0300")
    message(FATAL_ERROR "${program} is not position-independent (ELF type ${type})")
  endif()
endforeach()
