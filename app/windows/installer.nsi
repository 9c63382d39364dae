; The installer of Мельтешок for 64-bit Windows: installs the game for the
; current user, without administrator rights, by default into
; %LOCALAPPDATA%\Programs\Мельтешок, with a Start-menu shortcut, a desktop
; shortcut if chosen, and an entry under Settings › Apps.
;
; Built by app/windows/installer.cmake from the files of the zip, with
; FILE_LIST naming each of them (generated at build time):
;   makensis -INPUTCHARSET UTF8 -WX -DVERSION=1.0 -DFILE_LIST=files.nsh
;            -DICON=horse.ico -DOUTFILE=SETUP.exe installer.nsi
;
; Command line (as any NSIS installer):
;   /S          silent: no wizard, exit code 0 on success, 2 on failure
;   /DESKTOP    also a desktop shortcut (off in a silent install without it)
;   /D=FOLDER   the install folder; last, unquoted, even with spaces
; The uninstaller (uninstall.exe in the install folder) takes /S as well.
; Run through the entry's UninstallString or QuietUninstallString it works
; in place and its exit code is the outcome (0 done, 2 failed); once it has
; ended, a copy of it in the temporary folder removes uninstall.exe and the
; folder, which Windows does not let a running program remove.

!pragma warning error all

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: app/windows/installer.cmake defines VERSION, FILE_LIST, ICON and OUTFILE"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE FILE_LIST
!insertmacro REQUIRE ICON
!insertmacro REQUIRE OUTFILE

; Signed when installer.cmake passes SIGN_COMMAND (a key was given): the
; uninstaller as the installer embeds it, then the installer itself.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
  !finalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define PRODUCT "Мельтешок"
!define PROGRAM "melteshok.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Melteshok"
; The class of the game's application window (the task-bar entry), which
; exists for as long as the game runs.
!define WINDOW_CLASS "MelteshokApplicationWindow"
; The name of the file that tells whether a folder may be written to.
!define WRITE_PROBE "~melteshok-write-test.tmp"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "${FILE_LIST}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; Installing again goes where the game already is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
; A file that cannot be written ends the installation: no half-replaced
; game.
AllowSkipFiles off

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"

; 1 once the game's files are being copied into a folder that had no
; installation of the game.
Var FreshCopy
; 1 when this installer made the install folder.
Var MadeFolder

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the wizard speaks it wherever Windows' language is not one
; of these.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

!macro VERSION_KEYS LANG DESCRIPTION COPYRIGHT
  VIAddVersionKey /LANG=${LANG} "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "FileDescription" "${DESCRIPTION}"
  VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${LANG} "LegalCopyright" "${COPYRIGHT}"
!macroend
!insertmacro VERSION_KEYS ${LANG_ENGLISH} "${PRODUCT} Setup" "© 2026 the ${PRODUCT} developers"
!insertmacro VERSION_KEYS ${LANG_RUSSIAN} "Установка игры «${PRODUCT}»" "© 2026 разработчики игры «${PRODUCT}»"

LangString DesktopShortcut ${LANG_ENGLISH} "Desktop shortcut"
LangString DesktopShortcut ${LANG_RUSSIAN} "Ярлык на рабочем столе"
LangString GameRunning ${LANG_ENGLISH} "${PRODUCT} is running. Close the game, then choose Retry."
LangString GameRunning ${LANG_RUSSIAN} "Игра «${PRODUCT}» запущена. Закройте её и нажмите «Повтор»."
LangString FileInUse ${LANG_ENGLISH} "The file $R9 is in use or read-only. Close ${PRODUCT}, then choose Retry."
LangString FileInUse ${LANG_RUSSIAN} "Файл $R9 занят или защищён от записи. Закройте игру «${PRODUCT}» и нажмите «Повтор»."
LangString CannotWrite ${LANG_ENGLISH} "${PRODUCT} cannot be installed into $INSTDIR: this folder cannot be created or written to. Choose another folder."
LangString CannotWrite ${LANG_RUSSIAN} "Игру «${PRODUCT}» нельзя установить в папку $INSTDIR: её не удаётся создать или в неё нельзя записывать. Выберите другую папку."
LangString PreviousStays ${LANG_ENGLISH} "The installed ${PRODUCT} in $R8 could not be removed (exit code $R7), so it cannot be replaced. Nothing has been changed."
LangString PreviousStays ${LANG_RUSSIAN} "Установленную игру «${PRODUCT}» в папке $R8 не удалось удалить (код $R7), и заменить её нельзя. Ничего не изменено."
LangString FilesStay ${LANG_ENGLISH} "Some files of ${PRODUCT} in $INSTDIR could not be removed. Close the game and run the uninstaller again."
LangString FilesStay ${LANG_RUSSIAN} "Некоторые файлы игры «${PRODUCT}» в папке $INSTDIR не удалось удалить. Закройте игру и запустите удаление ещё раз."

; --- The game's files, shared by the installer and the uninstaller ----------

!macro PROBE_FILE PATH
  ${If} $R9 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${PATH}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${PATH}" a
    ${If} ${Errors}
      StrCpy $R9 "$INSTDIR\${PATH}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

!macro DELETE_FILE PATH
  Delete "$INSTDIR\${PATH}"
!macroend

!macro REMOVE_FOLDER PATH
  RMDir "$INSTDIR\${PATH}"
!macroend

!macro GAME_FUNCTIONS un
; Returns once the game is not running: neither its window is there nor
; is any of its files in the install folder held open (Windows does not let
; a running program's files be written).  Asks the player to close it,
; again and again; silent, or on Cancel, it ends the installation, before
; any file is touched.
Function ${un}WaitUntilClosed
  ${Do}
    StrCpy $R9 ""
    FindWindow $R0 "${WINDOW_CLASS}"
    ${If} $R0 == 0
      !insertmacro FOR_EACH_FILE PROBE_FILE
      !if "${un}" == ""
        ; An uninstaller at work.
        !insertmacro PROBE_FILE "${UNINSTALLER}"
      !endif
      ${If} $R9 == ""
        ${Break}
      ${EndIf}
      StrCpy $R0 "$(FileInUse)"
    ${Else}
      StrCpy $R0 "$(GameRunning)"
    ${EndIf}
    DetailPrint "$R0"
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R0" /SD IDCANCEL IDRETRY`
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd

; Removes the game's own files and then its folders where empty: a file
; that is not the game's keeps its folder.  $R0 is 1 if a file of the game
; stays, empty if all are gone.
Function ${un}RemoveGameFiles
  StrCpy $R0 ""
  ClearErrors
  !insertmacro FOR_EACH_FILE DELETE_FILE
  ${If} ${Errors}
    StrCpy $R0 1
  ${EndIf}
  !insertmacro FOR_EACH_FOLDER REMOVE_FOLDER
FunctionEnd
!macroend
!insertmacro GAME_FUNCTIONS ""
!insertmacro GAME_FUNCTIONS "un."

; --- Installing ----------------------------------------------------------------

; Sets the error flag unless the install folder is a full path and
; exists, or can be made, and a file can be written in it.  A folder made for the test is kept in
; $MadeFolder, to be removed should the installation not go ahead.
Function TryFolder
  ; A full path: C:\... or \\server\share\...
  StrCpy $R0 $INSTDIR 2 1
  StrCpy $R1 $INSTDIR 2
  ${If} $R0 != ":\"
  ${AndIf} $R1 != "\\"
    SetErrors
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${Errors}
    FileOpen $R0 "$INSTDIR\${WRITE_PROBE}" w
    ${IfNot} ${Errors}
      FileClose $R0
      Delete "$INSTDIR\${WRITE_PROBE}"
      Return
    ${EndIf}
  ${EndIf}
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
    StrCpy $MadeFolder ""
  ${EndIf}
  SetErrors
FunctionEnd

Function DirectoryLeave
  Call TryFolder
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)"
    Abort
  ${EndIf}
  ; Made again when the files are copied.
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
    StrCpy $MadeFolder ""
  ${EndIf}
FunctionEnd

; An earlier installation, in this folder or another, is removed by its
; own uninstaller, run from a copy so that it removes itself as well and
; waited for: its files, shortcuts and entry make way for this one's.
Function RemovePrevious
  ReadRegStr $R8 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R8 == ""
  ${OrIfNot} ${FileExists} "$R8\${UNINSTALLER}"
    Return
  ${EndIf}
  DetailPrint "$R8\${UNINSTALLER}"
  InitPluginsDir
  ClearErrors
  CopyFiles /SILENT "$R8\${UNINSTALLER}" "$PLUGINSDIR\previous-${UNINSTALLER}"
  ${If} ${Errors}
    StrCpy $R7 "-"
  ${Else}
    ExecWait '"$PLUGINSDIR\previous-${UNINSTALLER}" /S _?=$R8' $R7
  ${EndIf}
  ${If} $R7 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(PreviousStays)" /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

; What a failed installation has copied into a folder that had no game
; before is removed again; an entry and shortcuts are only written once
; all files are in place.
Function .onInstFailed
  ${If} $FreshCopy == 1
    Call RemoveGameFiles
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${ElseIf} $MadeFolder == 1
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

Section "!${PRODUCT}" SecGame
  SectionIn RO
  Call WaitUntilClosed
  Call TryFolder
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
    Abort
  ${EndIf}
  Call RemovePrevious
  ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
    StrCpy $FreshCopy 1
  ${EndIf}
  !insertmacro INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ; The size in KiB that Settings › Apps shows: the game and the uninstaller.
  FileOpen $R0 "$INSTDIR\${UNINSTALLER}" r
  FileSeek $R0 0 END $R1
  FileClose $R0
  IntOp $R0 $R1 + ${GAME_BYTES}
  IntOp $R0 $R0 + 1023
  IntOp $R0 $R0 / 1024
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(DesktopShortcut)" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
SectionEnd

; The folder given with /D= on Windows' own command line (NSIS takes /D=
; out of $CMDLINE) into $R0, without quotes around it or backslashes after
; it; "" when there is none.
Function RequestedFolder
  System::Call 'kernel32::GetCommandLineW() w .R1'
  StrLen $R2 $R1
  StrCpy $R0 ""
  ${DoWhile} $R2 > 0
    IntOp $R2 $R2 - 1
    StrCpy $R3 $R1 4 $R2
    StrCpy $R4 $R1 5 $R2
    ${If} $R3 S== " /D="
      IntOp $R2 $R2 + 4
    ${ElseIf} $R4 S== ' "/D='
      IntOp $R2 $R2 + 5
    ${Else}
      ${Continue}
    ${EndIf}
    StrCpy $R0 $R1 "" $R2
    ${DoWhile} $R0 != ""
      StrCpy $R3 $R0 "" -1
      ${If} $R3 != "\"
      ${AndIf} $R3 != '"'
        ${Break}
      ${EndIf}
      StrCpy $R0 $R0 -1
    ${Loop}
    ${Break}
  ${Loop}
FunctionEnd

Function .onInit
  StrCpy $FreshCopy ""
  StrCpy $MadeFolder ""
  ; NSIS passes over a /D= folder that cannot be one (a file on its path,
  ; a drive that is not there, a relative path) or that is quoted, and
  ; would install into the default folder instead: the folder asked for is
  ; the one tried, and refused if it cannot be used.
  Call RequestedFolder
  ${If} $R0 != ""
    StrCpy $INSTDIR $R0
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/DESKTOP" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${ElseIf} ${Silent}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; --- Uninstalling --------------------------------------------------------------

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CLEANUP" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  ; The copy that finishes an uninstallation run in place: once that
  ; has ended, its uninstaller can go, and then the folder if empty.
  SetSilent silent
  ${For} $R2 1 600
    Delete "$INSTDIR\${UNINSTALLER}"
    ${IfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  RMDir "$INSTDIR"
  Quit
FunctionEnd

Section "Uninstall"
  Call un.WaitUntilClosed
  Call un.RemoveGameFiles
  ${If} $R0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$(FilesStay)" /SD IDOK
    Abort
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ; Running from the folder: a copy in the temporary folder finishes.
    GetTempFileName $R0
    CopyFiles /SILENT "$EXEPATH" "$R0"
    Exec '"$R0" /CLEANUP _?=$INSTDIR'
  ${EndIf}
SectionEnd
