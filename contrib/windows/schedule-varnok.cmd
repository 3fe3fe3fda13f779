@echo off
rem Fetches a router's log every hour with the Windows Task Scheduler.
rem   schedule-varnok.cmd                 the task "Varnok" for the current folder, with the
rem                                       settings beside varnok.exe
rem   schedule-varnok.cmd FOLDER [NAME]   the task "Varnok NAME" for FOLDER and its own
rem                                       varnok.ini, one task per router; NAME is the folder's
rem                                       own name when left out
rem Kelmora.txt is written in the task's folder. varnok.exe is the one beside this file, or the
rem full path in VARNOK. The task runs as the current user only while logged on, so that the
rem saved password (sealed for this user) can be read.
rem Make a router's settings first:  varnok.exe --settings FOLDER\varnok.ini  (type, close)
rem Remove a task again with:  schtasks /Delete /TN "Varnok NAME" /F
setlocal DisableDelayedExpansion
if "%VARNOK%"=="" set "VARNOK=%~dp0varnok.exe"
set "TASK=Varnok"
set "SETTINGS="
set "LOGDIR=%CD%"
if "%~1"=="" goto create
if not exist "%~f1\" (
  echo schedule-varnok: "%~1" is not a folder 1>&2
  exit /b 1
)
rem The folder's full path without a trailing backslash, which would escape the quote after it.
for %%F in ("%~f1\.") do (
  set "LOGDIR=%%~fF"
  set "NAME=%%~nxF"
)
if not "%~2"=="" set "NAME=%~2"
if "%NAME%"=="" (
  echo schedule-varnok: give the task a name: schedule-varnok.cmd FOLDER NAME 1>&2
  exit /b 1
)
set "TASK=Varnok %NAME%"
rem Relative to the task's folder: the program makes it absolute when it starts there.
set "SETTINGS= --settings varnok.ini"
if not exist "%LOGDIR%\varnok.ini" (
  echo schedule-varnok: "%LOGDIR%\varnok.ini" does not exist yet; until it does, each run ends 1>&2
  echo with status 66. Make it with: "%VARNOK%" --settings "%LOGDIR%\varnok.ini" 1>&2
)
:create
rem Expanded only now, after the line is read: "&", "(" or "^" in a folder's name stay part of it.
setlocal EnableDelayedExpansion
schtasks /Create /F /TN "!TASK!" /SC HOURLY /MO 1 /IT ^
  /TR "cmd.exe /c cd /d \"!LOGDIR!\" && \"!VARNOK!\"!SETTINGS! /Auto"
