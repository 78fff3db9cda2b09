# Assembles the sample distribution folder: every name of the install set, with the
# sample engine as SETUP.EXE, the kit's Ferropick.exe, the sample script and disk batch,
# and stand-ins for the engine's other files; beside them Ferrogate.exe (started by
# the user here) and Ferrokit.dll (left here by staging, loaded by the script).
# cmake -DOUT=<dir> -DSOURCE=<sample/distribution> -DENGINE=<exe> -DFERROPICK=<exe>
#       -DFERROGATE=<exe> -DFERROKIT=<dll> -P assemble.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

set(stand_ins _INST32I.EX_ _ISDEL.EXE _SETUP.DLL _sys1.cab _user1.cab DATA.TAG data1.cab
    lang.dat layout.bin os.dat setup.bmp SETUP.INI setup.lid data2.cab data3.cab data4.cab
    data5.cab data6.cab data7.cab data8.cab data9.cab)
foreach(name IN LISTS stand_ins)
  file(WRITE "${OUT}/${name}" "Stand-in for ${name}, a file of the sample installation engine.\r\n")
endforeach()

configure_file("${SOURCE}/DiskSet.bat" "${OUT}/DiskSet.bat" COPYONLY)
configure_file("${SOURCE}/SETUP.INS" "${OUT}/SETUP.INS" COPYONLY)
configure_file("${ENGINE}" "${OUT}/SETUP.EXE" COPYONLY)
configure_file("${FERROPICK}" "${OUT}/Ferropick.exe" COPYONLY)
configure_file("${FERROGATE}" "${OUT}/Ferrogate.exe" COPYONLY)
configure_file("${FERROKIT}" "${OUT}/Ferrokit.dll" COPYONLY)
