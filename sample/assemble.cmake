# Assembles the sample distribution folder from the launcher's install set, the sample engine and
# the kit's programs, and seals its launcher for those files, as a release's is before signing.
# cmake -DOUT=<dir> -DSOURCE=<sample/distribution> -DINSTALL_SET=<launcher/install_set.h>
#       -DENGINE=<exe> -DFERROPICK=<exe> -DFERROGATE=<exe> -DFERROKIT=<dll> -DSEAL=<tools/seal>
#       -P assemble.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

# The members with files of their own here; every other one gets a stand-in.
set(real DiskSet.bat SETUP.INS SETUP.EXE Ferropick.exe)
file(STRINGS "${INSTALL_SET}" rows REGEX "^ *{\"[^\"]+\", k[A-Za-z]+},")
if(NOT rows)
  message(FATAL_ERROR "No install set rows in ${INSTALL_SET}")
endif()
foreach(row IN LISTS rows)
  string(REGEX MATCH "\"([^\"]+)\"" _ "${row}")
  set(name "${CMAKE_MATCH_1}")
  if(NOT name IN_LIST real)
    file(WRITE "${OUT}/${name}" "Stand-in for ${name}, a file of the sample installation engine.\r\n")
  endif()
endforeach()

# The sample script and disk batch, the sample engine as SETUP.EXE and the kit's Ferropick.exe;
# beside them Ferrogate.exe (started by the user here) and Ferrokit.dll (left here by staging,
# loaded by the script).
configure_file("${SOURCE}/DiskSet.bat" "${OUT}/DiskSet.bat" COPYONLY)
configure_file("${SOURCE}/SETUP.INS" "${OUT}/SETUP.INS" COPYONLY)
configure_file("${ENGINE}" "${OUT}/SETUP.EXE" COPYONLY)
configure_file("${FERROPICK}" "${OUT}/Ferropick.exe" COPYONLY)
configure_file("${FERROGATE}" "${OUT}/Ferrogate.exe" COPYONLY)
configure_file("${FERROKIT}" "${OUT}/Ferrokit.dll" COPYONLY)

# Last, the launcher's copy here is sealed for these files (tools/seal).
execute_process(COMMAND "${SEAL}" "${OUT}/Ferrogate.exe" "${OUT}" RESULT_VARIABLE sealed)
if(NOT sealed EQUAL 0)
  message(FATAL_ERROR "The sample distribution's launcher could not be sealed")
endif()
