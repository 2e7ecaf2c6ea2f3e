@echo off
rem Installs Keystrand on a PC: the program and its language modules in C:\Program Files\Keystrand, the
rem settings key and the ".mac" association (keystrand.reg), and the macro folder %APPDATA%\Keystrand.
rem   install.cmd [folder with keystrand.exe and keystrand.*.dll]     (default: this script's folder)
setlocal
set "SOURCE=%~dp0"
if not "%~1"=="" set "SOURCE=%~1\"
set "TARGET=C:\Program Files\Keystrand"
if not exist "%TARGET%" mkdir "%TARGET%"
copy /y "%SOURCE%keystrand.exe" "%TARGET%"
if errorlevel 1 exit /b 1
copy /y "%SOURCE%keystrand.*.dll" "%TARGET%"
if errorlevel 1 exit /b 1
regedit /s "%~dp0keystrand.reg"
if errorlevel 1 exit /b 1
if not exist "%APPDATA%\Keystrand" mkdir "%APPDATA%\Keystrand"
exit /b 0
