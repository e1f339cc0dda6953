# Static linking of a helper's libraries (HELPERS_STATIC_DEPS).
#
# pim-helper runs once per command, so the dynamic loader's work on every start-up is a large part
# of each command's time. Linked as a static position-independent executable, with the C and C++
# runtimes, ICU and SQLite inside it, it maps no shared library, needs no symbol lookups, and keeps
# address randomisation. Asked for, every archive must be there: configuring fails rather than
# quietly linking the shared libraries instead.
#
# The choice is made per program: a target with the property HELPERS_STATIC_DEPS set to ON links
# helpers::icu and helpers::sqlite as archives, every other target links the shared libraries.

# Off by default where it cannot be had: on Apple systems, under the sanitizers, and with a backend
# other than the simulated Mac (the Linux desktop's libraries are shared ones).
if(APPLE OR HELPERS_SANITIZE OR HELPERS_FUZZ OR NOT HELPERS_PLATFORM STREQUAL "sim")
  set(static_default OFF)
else()
  set(static_default ON)
endif()
option(HELPERS_STATIC_DEPS
  "Link pim-helper statically (static-pie: C and C++ runtimes, ICU, SQLite)" ${static_default})

set(HELPERS_STATIC_ARCHIVES "")
# How a static program is linked (more below when the linker can do better).
set(HELPERS_STATIC_LINK_OPTIONS -static-pie)
if(HELPERS_STATIC_DEPS)
  if(APPLE)
    message(FATAL_ERROR "HELPERS_STATIC_DEPS: Apple systems have no static C library; configure with "
                        "-DHELPERS_STATIC_DEPS=OFF")
  endif()
  if(HELPERS_SANITIZE OR HELPERS_FUZZ)
    message(FATAL_ERROR "HELPERS_STATIC_DEPS cannot be combined with the sanitizers or the fuzz "
                        "targets; configure with -DHELPERS_STATIC_DEPS=OFF")
  endif()
  set(missing "")
  foreach(lib icui18n icuuc icudata sqlite3)
    string(TOUPPER ${lib} var)
    find_library(HELPERS_${var}_ARCHIVE lib${lib}.a)
    if(HELPERS_${var}_ARCHIVE)
      list(APPEND HELPERS_STATIC_ARCHIVES ${HELPERS_${var}_ARCHIVE})
    else()
      list(APPEND missing lib${lib}.a)
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "HELPERS_STATIC_DEPS: missing ${missing} (Debian: libicu-dev, libsqlite3-dev; "
                        "scripts/deps.sh installs them), or configure with -DHELPERS_STATIC_DEPS=OFF")
  endif()
  # The C and C++ runtimes' archives come with the compiler and the C library's development files.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("#include <string>\nint main(int c, char**) { return std::to_string(c).size() == 0; }"
    HELPERS_STATIC_PIE_LINKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT HELPERS_STATIC_PIE_LINKS)
    message(FATAL_ERROR "HELPERS_STATIC_DEPS: ${CMAKE_CXX_COMPILER} cannot link a static-pie program "
                        "(libc.a, libstdc++.a missing?); configure with -DHELPERS_STATIC_DEPS=OFF")
  endif()
  # A static-pie program relocates itself before main: every pointer in its data (ICU's and the
  # C++ runtime's tables, vtables) is one relocation, about 16,000 of them. Packed relative
  # relocations (a bitmap, DT_RELR) hold them in 3 KB instead of 380 KB that every start-up reads.
  # Used where the linker writes them and the C library's start-up applies them (glibc 2.36): the
  # check runs a program whose pointer table only a relocation makes right.
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  check_cxx_source_runs("static const char* const names[] = {\"a\", \"b\"};
int main(int c, char**) { return names[c - 1][0] == 'a' && names[c][0] == 'b' ? 0 : 1; }"
    HELPERS_PACK_RELATIVE_RELOCS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(HELPERS_PACK_RELATIVE_RELOCS)
    list(APPEND HELPERS_STATIC_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
  endif()
endif()

set(static_wanted "$<BOOL:$<TARGET_PROPERTY:HELPERS_STATIC_DEPS>>")
add_library(helpers_icu INTERFACE)
add_library(helpers_sqlite INTERFACE)
if(HELPERS_STATIC_DEPS)
  # The archives need their headers' targets only for compiling; linking names the archives alone,
  # since a static program can link no shared library.
  target_include_directories(helpers_icu INTERFACE $<TARGET_PROPERTY:ICU::uc,INTERFACE_INCLUDE_DIRECTORIES>)
  target_include_directories(helpers_sqlite INTERFACE $<TARGET_PROPERTY:SQLite::SQLite3,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(helpers_icu INTERFACE
    "$<IF:${static_wanted},${HELPERS_ICUI18N_ARCHIVE};${HELPERS_ICUUC_ARCHIVE};${HELPERS_ICUDATA_ARCHIVE};${CMAKE_DL_LIBS},ICU::i18n;ICU::uc;ICU::data>")
  target_link_libraries(helpers_sqlite INTERFACE
    "$<IF:${static_wanted},${HELPERS_SQLITE3_ARCHIVE};${CMAKE_DL_LIBS};Threads::Threads;m,SQLite::SQLite3>")
else()
  target_link_libraries(helpers_icu INTERFACE ICU::i18n ICU::uc ICU::data)
  target_link_libraries(helpers_sqlite INTERFACE SQLite::SQLite3)
endif()
add_library(helpers::icu ALIAS helpers_icu)
add_library(helpers::sqlite ALIAS helpers_sqlite)

# Makes `target` a static position-independent executable (HELPERS_STATIC_DEPS on); says so.
function(helpers_link_static target)
  if(HELPERS_STATIC_DEPS)
    set_target_properties(${target} PROPERTIES HELPERS_STATIC_DEPS ON)
    target_link_options(${target} PRIVATE ${HELPERS_STATIC_LINK_OPTIONS})
    list(JOIN HELPERS_STATIC_ARCHIVES " " archives)
    set(packed "")
    if(HELPERS_PACK_RELATIVE_RELOCS)
      set(packed " (packed relative relocations)")
    endif()
    message(STATUS "${target}: static-pie${packed}; linked in: the C and C++ runtimes, ${archives}")
  else()
    message(STATUS "${target}: position-independent, linking the shared libraries (HELPERS_STATIC_DEPS off)")
  endif()
endfunction()
