@echo off
rem Runs tapsel until Q and tells the key apart by its exit code.
:again
tapsel.exe -k ABCQ -p Pick
if errorlevel 5 goto other
if errorlevel 4 goto done
if errorlevel 3 goto three
if errorlevel 2 goto two
if errorlevel 1 goto one
goto other
:one
echo picked A
goto again
:two
echo picked B
goto again
:three
echo picked C
goto again
:other
echo unexpected %errorlevel%
exit /b 1
:done
echo done
exit /b 0
