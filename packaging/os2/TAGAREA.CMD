@ECHO OFF
REM TAGAREA.CMD - tag the message area %1 for the caller now online
REM Change C:\BBS below to the directory of your BBS and its files.
C:\BBS\ZOREK /m%1 /lC:\BBS\LASTUSER.BBS /tC:\BBS\MTAG.BBS
IF ERRORLEVEL 2 GOTO TROUBLE
IF ERRORLEVEL 1 GOTO NORECORD
ECHO Area %1 is on your list of tagged areas.
GOTO END
:NORECORD
ECHO Your tag record cannot take %1.  Please leave the sysop a note.
GOTO END
:TROUBLE
ECHO Tagging %1 failed.  The sysop has been told.
ECHO ZOREK /m%1 failed with ERRORLEVEL 2 >> C:\BBS\ZOREK.LOG
:END
