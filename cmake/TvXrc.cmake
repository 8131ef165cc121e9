# Dialog layouts: every res/*.xrc file is compiled with wxrc into the small library tv_xrc
# (with its loader, res/xrc/XrcResources.*), which the output dialogs and the application both
# link, so the program carries its layouts and needs no file beside it. LoadDialogResources()
# (res/xrc/XrcResources.h) registers them once; a dialog then loads its layout by name.
#
# Pictures a dialog shows (res/bitmaps/*.png) are named in a layout as top-level wxBitmap
# objects; wxrc builds them in too, and LoadImageStrip() loads one by its name.
#
# To add a dialog: put its layout in res/<ClassName>.xrc with the dialog's object named after
# the class and every control named by its numeric id, e.g. name="1020", then
# XRCCTRL(*this, "1020", wxTextCtrl). A numeric name becomes that window id, and window ids
# must stay below 32767: a control whose id is 32767 or more is named with "id" in front
# (name="id32959"), which gets it an automatic id instead.

function(tv_add_xrc_resources target)
  file(GLOB xrc_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/*.xrc)
  file(GLOB xrc_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/bitmaps/*.png)
  if(NOT xrc_files)
    return()
  endif()
  if(NOT wxWidgets_wxrc_EXECUTABLE)
    find_program(wxWidgets_wxrc_EXECUTABLE wxrc REQUIRED)
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/generated)
  set(out ${out_dir}/XrcResources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${wxWidgets_wxrc_EXECUTABLE} --cpp-code --function=InitXrcResources --output=${out} ${xrc_files}
    DEPENDS ${xrc_files} ${xrc_pictures}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/res
    COMMENT "Compiling the dialog layouts (res/*.xrc)"
    VERBATIM)
  # Generated code: its warnings are not ours, and it has no use for the precompiled header.
  set_source_files_properties(${out} PROPERTIES COMPILE_OPTIONS "-w" SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${out})
endfunction()
