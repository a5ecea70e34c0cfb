@echo off
rem Sets variables through envask and the SET files it writes; the test
rem checks them with "set", which shows a value as it is.
set "ROUNDTRIP=start & 5%% ^ end"
envask.exe -v roundtrip -f answer1.bat -p Edit:
if errorlevel 1 goto failed
call answer1.bat
set ROUNDTRIP
set ROUNDTYPED=
envask.exe -f answer2.bat -p 'Type it:' -v RoundTyped
if errorlevel 1 goto failed
call answer2.bat
set ROUNDTYPED
rem A masked answer goes to a file only its owner may open.
envask.exe -m -v ROUNDSECRET -f answer3.bat -p Secret:
if errorlevel 1 goto failed
call answer3.bat
set ROUNDSECRET
rem Letters outside ASCII, from the environment and typed, stay in the
rem console's code page all the way.
envask.exe -v RoundAccent -f answer4.bat -p Accent:
if errorlevel 1 goto failed
call answer4.bat
set ROUNDACCENT
echo round trip finished
exit /b 0
:failed
echo envask failed with %errorlevel%
exit /b 1
