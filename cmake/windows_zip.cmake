# SPDX-License-Identifier: MIT
# What the Windows archive holds (make windows-zip: cpack's ZIP generator over
# this install): the DLLs stripped of their debug information, the import
# libraries, the headers, the example hosts as source and program, the player
# when the build has it, the licence and README-Windows.txt.
install(TARGETS qvraudio qvrsys RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES include/qvraudio.h include/qvrsys.h include/qvrsys_operations.h
  ${CMAKE_BINARY_DIR}/include/qvraudio_version.h DESTINATION include)
install(TARGETS qvr_win_host qvr_win_loader RUNTIME DESTINATION bin)
install(FILES examples/win_host.c examples/win_loader.c DESTINATION examples)
set(VERSION ${PROJECT_VERSION})
configure_file(packaging/README-Windows.txt ${CMAKE_BINARY_DIR}/README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES LICENSE ${CMAKE_BINARY_DIR}/README-Windows.txt DESTINATION .)

# The player, once the Windows build makes one: looked for when the whole
# tree is read, wherever its target is declared.
function(qvr_windows_zip_player)
  if(TARGET qvrplay)
    install(TARGETS qvrplay RUNTIME DESTINATION bin)
  endif()
endfunction()
cmake_language(DEFER CALL qvr_windows_zip_player)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qvraudio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME qvraudio-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
