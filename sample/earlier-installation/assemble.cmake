# Assembles the earlier installation: WINDOWS/ holds the earlier settings files, D/ the
# tree that goes onto drive D:.
# cmake -DOUT=<dir> -DSOURCE=<sample/earlier-installation> -DPLANRUN=<exe> -P assemble.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/WINDOWS" "${OUT}/D/TARNWELL32/BIN" "${OUT}/D/TARNWELL32/PROJECTS")
foreach(name TW300.INI TW200.INI TARNWL.INI)
  configure_file("${SOURCE}/${name}" "${OUT}/WINDOWS/${name}" COPYONLY)
endforeach()
set(bin "${OUT}/D/TARNWELL32/BIN")
file(WRITE "${bin}/Rellib30.DLL" "Stand-in for the communications library of the installed product.\r\n")
file(WRITE "${bin}/TWPLAN.EXE" "Stand-in for the Planner applet of the installed product.\r\n")
configure_file("${PLANRUN}" "${bin}/PLANRUN.EXE" COPYONLY)
file(WRITE "${OUT}/D/TARNWELL32/PROJECTS/PLANT1.TWP" "Stand-in for a project of the installed product.\r\n")
