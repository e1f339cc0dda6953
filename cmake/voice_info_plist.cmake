# voice-helper is a bare program, not an application bundle, so it carries its information
# property list inside itself, in the section __info_plist of its text segment: the system grants
# speech recognition and the microphone only to a process that has one. It is signed for the
# hardened runtime with the same eight entitlements as the other helpers.

set(VOICE_BUNDLE_IDENTIFIER "com.ovira.voice-helper")
set(VOICE_SIGNING_IDENTIFIER "voice-helper")
set(HELPERS_SIGN_IDENTITY "-" CACHE STRING "Code-signing identity for the helpers on Apple systems (- signs ad hoc)")

set(VOICE_INFO_PLIST_TEXT [=[<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- Linked into the helper binary: macOS refuses an app's data to a process without these. -->
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>@VOICE_BUNDLE_IDENTIFIER@</string>
	<key>CFBundleName</key>
	<string>Ovira</string>
	<key>NSSpeechRecognitionUsageDescription</key>
	<string>Ovira turns what you say into text for dictation and voice calls with your bots.</string>
	<key>NSMicrophoneUsageDescription</key>
	<string>Ovira uses the microphone for dictation and voice calls with your bots.</string>
</dict>
</plist>
]=])

set(VOICE_ENTITLEMENTS_TEXT [=[<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>com.apple.security.personal-information.calendars</key>
	<true/>
	<key>com.apple.security.personal-information.addressbook</key>
	<true/>
	<key>com.apple.security.personal-information.location</key>
	<true/>
	<key>com.apple.security.automation.apple-events</key>
	<true/>
	<key>com.apple.security.device.audio-input</key>
	<true/>
	<key>com.apple.security.cs.allow-jit</key>
	<true/>
	<key>com.apple.security.cs.allow-unsigned-executable-memory</key>
	<true/>
	<key>com.apple.security.cs.disable-library-validation</key>
	<true/>
</dict>
</plist>
]=])

if(NOT APPLE)
  enable_language(ASM)
endif()

# Embeds the property list into `target` and, on Apple systems, signs it after linking.
function(voice_embed_info_plist target)
  set(plist ${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist)
  string(CONFIGURE "${VOICE_INFO_PLIST_TEXT}" text @ONLY)
  file(GENERATE OUTPUT ${plist} CONTENT "${text}")
  set_property(TARGET ${target} PROPERTY INFO_PLIST_FILE ${plist})
  if(APPLE)
    target_link_options(${target} PRIVATE "LINKER:-sectcreate,__TEXT,__info_plist,${plist}")
    set(entitlements ${CMAKE_CURRENT_BINARY_DIR}/${target}.entitlements)
    file(GENERATE OUTPUT ${entitlements} CONTENT "${VOICE_ENTITLEMENTS_TEXT}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND codesign --force --options runtime --entitlements ${entitlements}
              --identifier ${VOICE_SIGNING_IDENTIFIER} --sign ${HELPERS_SIGN_IDENTITY} $<TARGET_FILE:${target}>
      VERBATIM)
  else()
    # ELF allows any section name; the same name keeps the layout the tests read back. Needs the
    # ASM language enabled by the including directory.
    set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}-info_plist.S)
    file(GENERATE OUTPUT ${asm} CONTENT
".section \"__TEXT,__info_plist\",\"a\"
.incbin \"${plist}\"
.section .note.GNU-stack,\"\",@progbits
")
    target_sources(${target} PRIVATE ${asm})
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${plist} GENERATED TRUE)
  endif()
endfunction()
