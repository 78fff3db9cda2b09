@echo off
rem Disk batch of the sample distribution. The setup launcher starts it in DDEFULL as
rem     DISKSET.BAT Drive? Tarnwell32-DataServer
rem with Ferropick.exe staged beside it. It asks its questions with Ferropick, branches
rem on the exit code (the position of the key pressed) and only pretends to write disks:
rem each "disk" is a line in DISKSET.LOG.
if not "%1"=="Drive?" goto usage
echo Making installation disks for %2
:ask_drive
echo.
echo Write the disks to drive A or drive B?  (Q quits)
Ferropick.exe /C:ABQ
echo.
if errorlevel 255 goto no_console
if errorlevel 3 goto quit
if errorlevel 2 goto drive_b
if errorlevel 1 goto drive_a
goto quit
:drive_a
set FERRO_DISK_DRIVE=A:
goto confirm
:drive_b
set FERRO_DISK_DRIVE=B:
:confirm
echo Put a blank disk into %FERRO_DISK_DRIVE% - write disk 1 now?  (Y yes, N choose again)
Ferropick.exe
echo.
if errorlevel 255 goto no_console
if errorlevel 2 goto ask_drive
if not errorlevel 1 goto quit
echo %2 disk 1 of 1 written to %FERRO_DISK_DRIVE%>> DISKSET.LOG
echo Disk 1 of 1 for %2 is ready in %FERRO_DISK_DRIVE% (sample: nothing was written).
goto end
:usage
echo Usage: DISKSET.BAT Drive? label
goto end
:no_console
echo There is no console to ask on.
:quit
echo No disks were made.
:end
set FERRO_DISK_DRIVE=
