# Checks the dialog templates inside the built plugin: Configure (135) and About (133), every
# control with its kind, text, id, position, size and style, read back from the library's
# resources by the resource compiler. Run as:
#   cmake -DWINDRES=<windres> -DDLL=<gpuLumevo.dll> -P this
# Styles: the dialogs are centred modal pop-ups with caption, system menu and font
# (0x80c808c0); controls are visible children, buttons and check boxes tab stops, statics
# group starts.
set(configure [=[
135 DIALOG 0, 0, 262, 126
STYLE 0x80c808c0
CAPTION "Configure"
FONT 8, "MS Sans Serif"
BEGIN
  DEFPUSHBUTTON "OK", 1, 140, 104, 50, 14, 0x50010001
  PUSHBUTTON "Cancel", 2, 200, 104, 50, 14, 0x50010000
  GROUPBOX "GPU Driver Configuration", 65535, 7, 7, 248, 88, 0x50000007
  AUTOCHECKBOX "Start Full-screen", 1021, 20, 25, 71, 10, 0x50010003
  AUTOCHECKBOX "Enable VSync", 1018, 20, 40, 62, 10, 0x50010003
  AUTOCHECKBOX "Enable Frame-skip", 1019, 20, 55, 76, 10, 0x50010003
  AUTOCHECKBOX "Enable FPS Display", 1020, 20, 70, 82, 10, 0x50010003
  GROUPBOX "Full Screen Zoom", 65535, 130, 20, 110, 60, 0x50000007
  AUTORADIOBUTTON "Simple Stretch", 1022, 140, 35, 68, 10, 0x50010009
  AUTORADIOBUTTON "Interline Stretch", 1003, 140, 45, 65, 10, 0x50010009
  AUTORADIOBUTTON "Filtered Stretch", 1023, 140, 55, 63, 10, 0x50010009
  AUTORADIOBUTTON "No Stretch: 1x1 Ratio", 1024, 140, 65, 84, 10, 0x50010009
END
]=])

# The credits blocks are checked by shape below, not word for word.
set(about [=[
133 DIALOG 0, 0, 270, 257
STYLE 0x80c808c0
CAPTION "About"
FONT 8, "MS Sans Serif"
BEGIN
  DEFPUSHBUTTON "OK OK, I understand", 1, 94, 236, 81, 14, 0x50010001
  CTEXT "Orvelle's Software Rendering v1.3", 65535, 64, 10, 141, 9, 0x50020001
  GROUPBOX "", 65535, 7, 3, 256, 19, 0x50000007
  GROUPBOX "", 65535, 15, 3, 13, 19, 0x50000007
  GROUPBOX "", 65535, 27, 3, 16, 19, 0x50000007
  GROUPBOX "", 65535, 227, 3, 16, 19, 0x50000007
  GROUPBOX "", 65535, 242, 3, 13, 19, 0x50000007
  GROUPBOX "Contact:", 65535, 7, 27, 256, 48, 0x50000007
  LTEXT "Home-Page:", 65535, 42, 38, 40, 8, 0x50020000
  PUSHBUTTON "https://lumevo.example.org", 1024, 85, 35, 141, 14, 0x50010000
  LTEXT "E-Mail:", 65535, 60, 56, 22, 8, 0x50020000
  CTEXT "lumevo@example.org", 65535, 85, 54, 141, 12, 0x50020001
  GROUPBOX "Additional Credits:", 65535, 7, 80, 256, 146, 0x50000007
  RTEXT NAMES, 65535, 7, 94, 98, 72, 0x50020002
  RTEXT NAMES, 65535, 13, 166, 92, 51, 0x50020002
  LTEXT WORK, 65535, 109, 94, 151, 73, 0x50020000
  LTEXT WORK, 65535, 109, 166, 144, 53, 0x50020000
END
]=])

execute_process(COMMAND ${WINDRES} -J coff -O rc -i ${DLL} OUTPUT_VARIABLE listing RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no resources read from ${DLL}: ${errors}")
endif()

# One dialog's listing, from its DIALOG line to its END.
function(dialog_block id out)
  string(FIND "${listing}" "\n${id} DIALOG " start)
  if(start EQUAL -1)
    message(FATAL_ERROR "dialog ${id} missing from ${DLL}")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${listing}" ${start} -1 rest)
  string(FIND "${rest}" "\nEND\n" end)
  math(EXPR end "${end} + 5")
  string(SUBSTRING "${rest}" 0 ${end} block)
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

dialog_block(135 found)
if(NOT found STREQUAL configure)
  message(FATAL_ERROR "dialog 135 differs\n expected:\n${configure}\n found:\n${found}")
endif()

dialog_block(133 found)
# Names, one per line, each followed by " -"; beside each block as many lines of what they did.
string(REGEX MATCHALL "  [RL]TEXT \"[^\"]*\"" texts "${found}")
set(names)
set(work)
foreach(text ${texts})
  string(REGEX MATCH "^  ([RL])TEXT \"(.*)\"$" _ "${text}")
  if(CMAKE_MATCH_2 STREQUAL "Home-Page:" OR CMAKE_MATCH_2 STREQUAL "E-Mail:")
    continue()
  endif()
  string(REPLACE "\\n" ";" lines "${CMAKE_MATCH_2}")
  list(LENGTH lines count)
  if(CMAKE_MATCH_1 STREQUAL "R")
    foreach(line ${lines})
      if(NOT line MATCHES ".+ -$")
        message(FATAL_ERROR "credit name without \" -\": '${line}'")
      endif()
    endforeach()
    list(APPEND names ${count})
  else()
    list(APPEND work ${count})
  endif()
endforeach()
if(NOT names STREQUAL work OR NOT names)
  message(FATAL_ERROR "credits: name lines ${names}, lines of work ${work}")
endif()
string(REGEX REPLACE "  RTEXT \"[^\"]*\"" "  RTEXT NAMES" found "${found}")
string(REGEX REPLACE "  LTEXT \"[^\"]*\", 65535, 109" "  LTEXT WORK, 65535, 109" found "${found}")
if(NOT found STREQUAL about)
  message(FATAL_ERROR "dialog 133 differs\n expected:\n${about}\n found:\n${found}")
endif()
message(STATUS "dialogs 133 and 135 with every control")
