# Helpers are bare programs, not application bundles, so each carries its information property
# list inside itself (section __info_plist of the text segment) and is signed for the hardened
# runtime with the shared entitlements.

# Each helper's bundle identifier is this product prefix and the helper's name.
set(HELPERS_BUNDLE_ID_PREFIX "app.ovira")
set(HELPERS_ENTITLEMENTS ${CMAKE_CURRENT_LIST_DIR}/entitlements.plist)
set(HELPERS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# The identity codesign signs with; "-" signs ad hoc.
set(HELPERS_SIGNING_IDENTITY "-" CACHE STRING "codesign identity for the helpers (Apple systems)")

# Links `plist_file` into `target` as its information property list. On Apple systems the linker
# creates the section; elsewhere a small object file places the bytes in an ELF section of the
# same name, so tests can read it back from the built program.
function(helpers_embed_info_plist target plist_file)
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${plist_file}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${plist_file})
  else()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_info_plist.c)
    configure_file(${HELPERS_CMAKE_DIR}/info_plist_section.c.in ${source} @ONLY)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${plist_file})
  endif()
endfunction()

# Signs `target` after each link with the hardened runtime, the shared entitlements and
# `identifier` as its signing identifier. Apple systems only.
function(helpers_sign target identifier)
  if(APPLE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND codesign --force --options runtime --timestamp=none
              --sign ${HELPERS_SIGNING_IDENTITY}
              --identifier ${identifier}
              --entitlements ${HELPERS_ENTITLEMENTS}
              $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
