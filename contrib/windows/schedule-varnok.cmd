@echo off
rem Fetches the router's log every hour with the Windows Task Scheduler.
rem Run this once from the folder that is to hold Kelmora.txt, with varnok.exe beside this file
rem or its full path in VARNOK below. The task runs as the current user only while logged on,
rem so that the saved password (sealed for this user) can be read.
rem Remove the task again with:  schtasks /Delete /TN Varnok /F
setlocal
if "%VARNOK%"=="" set "VARNOK=%~dp0varnok.exe"
set "LOGDIR=%CD%"
schtasks /Create /F /TN Varnok /SC HOURLY /MO 1 /IT ^
  /TR "cmd.exe /c cd /d \"%LOGDIR%\" && \"%VARNOK%\" /Auto"
