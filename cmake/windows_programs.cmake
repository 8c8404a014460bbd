# What Windows reads from a shipped program itself: its subsystem, its manifest (the versions of Windows it
# knows, long paths, the DPI awareness that Qt sets, no elevation, the Common Controls of today's Windows),
# its version information and its icon.
#
# Every program is linked for the GUI subsystem, so that none opens a console window of its own. halvorune.exe
# attaches to its caller's console for the modes that print. The crash handler and the updater's program are
# started by halvorune.exe, in the background, and print nothing: as console programs they would each get a
# console, which closing, or a Ctrl+C in the console that they share, would end in the middle of a dump or a
# swap. The setup, which the member starts, logs what it did and shows a failure in a message box.
function(halvorune_windows_program target description)
    set(program ${target})
    set(icon ${PROJECT_SOURCE_DIR}/resources/halvorune.ico)
    set(manifest ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest)
    string(REPLACE "." "," version_commas "${PROJECT_VERSION}.0")
    set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

halvorune_windows_program(halvorune "Halvorune")
halvorune_windows_program(halvorune-crash-handler "Halvorune crash handler")
halvorune_windows_program(halvorune-updater "Halvorune updater")
halvorune_windows_program(halvorune-launcher "Halvorune")
halvorune_windows_program(halvorune-setup "Halvorune setup")
