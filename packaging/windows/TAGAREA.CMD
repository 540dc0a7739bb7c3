@ECHO OFF
REM TAGAREA.CMD - tag the message area %1 for the caller now online
REM Change C:\BBS below to the directory of your BBS and its files.
SETLOCAL
C:\BBS\ZOREK.EXE /m%1 /lC:\BBS\LASTUSER.BBS /tC:\BBS\MTAG.BBS
SET STATUS=%ERRORLEVEL%
IF "%STATUS%"=="0" GOTO TAGGED
IF "%STATUS%"=="1" GOTO NORECORD
ECHO Tagging %1 failed.  The sysop has been told.
ECHO zorek /m%1 failed with status %STATUS% >> C:\BBS\ZOREK.LOG
GOTO END
:TAGGED
ECHO Area %1 is on your list of tagged areas.
GOTO END
:NORECORD
ECHO Your tag record cannot take %1.  Please leave the sysop a note.
:END
EXIT /B %STATUS%
