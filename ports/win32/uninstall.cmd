@echo off
rem Removes what install.cmd made: the program, its settings key and the ".mac" association. Saved macros
rem in %APPDATA%\Keystrand stay.
setlocal
regedit /s "%~dp0keystrand-uninstall.reg"
if errorlevel 1 exit /b 1
if exist "C:\Program Files\Keystrand" rmdir /s /q "C:\Program Files\Keystrand"
exit /b 0
