; The installer of Мельтешок for 64-bit Windows.  It installs the game
; either for the current user alone (the default), without administrator
; rights, into %LOCALAPPDATA%\Programs\Мельтешок, with its entry under HKCU
; and its shortcuts in the user's Start menu and desktop; or for everyone on
; the computer, into %ProgramFiles%\Мельтешок, with its entry under HKLM
; and its shortcuts in the common Start menu and desktop.  It starts without
; elevation and asks Windows for administrator rights (UAC) only when
; "for everyone" is chosen: it then starts itself again through the
; "runas" verb and waits for that elevated copy.
;
; Built by app/windows/installer.cmake from the files of the zip, with
; FILE_LIST naming each of them (generated at build time):
;   makensis -INPUTCHARSET UTF8 -WX -DVERSION=1.0 -DFILE_LIST=files.nsh
;            -DICON=horse.ico -DPICTURE=side.bmp -DOUTFILE=SETUP.exe
;            installer.nsi
;
; Command line:
;   /S            silent: no wizard
;   /ALLUSERS     for everyone on this computer (asks for administrator
;                 rights unless it has them)
;   /CURRENTUSER  only for the current user; with neither, the scope of
;                 the game already installed, else the current user
;   /REPLACE      silent: the game installed in the other scope is removed
;                 first (without it, that is an error: exit code 3)
;   /DESKTOP      also a desktop shortcut (off in a silent install without it)
;   /D=FOLDER     the install folder; last, unquoted, even with spaces
; Exit codes: 0 installed; 1 cancelled in the wizard; 2 not installed (the
; game running, a folder that cannot be used, an earlier installation that
; could not be removed); 3 the game is installed in the other scope and
; /REPLACE was not given, nothing changed; 4 administrator rights were
; needed and not granted.
;   /ELEVATED     given by the installer to its elevated copy: it has asked
;                 already, and its wizard starts after the scope page.
; The uninstaller (uninstall.exe in the install folder) takes /S, and
; /ALLUSERS or /CURRENTUSER (its entry's commands name its scope; without
; either it finds its scope by its folder).  For everyone it asks for
; administrator rights as the installer does.  Run through the entry's
; UninstallString or QuietUninstallString it works in place and its exit
; code is the outcome (0 done, 2 failed, 4 no administrator rights); once it
; has ended, a copy of it in the temporary folder removes uninstall.exe and
; the folder, which Windows does not let a running program remove.

!pragma warning error all

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: app/windows/installer.cmake defines VERSION, FILE_LIST, ICON, PICTURE and OUTFILE"
  !endif
!macroend
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE FILE_LIST
!insertmacro REQUIRE ICON
!insertmacro REQUIRE PICTURE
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
; The exit codes of the installer beyond NSIS's own (0 done, 1 cancelled,
; 2 failed).
!define EXIT_OTHER_SCOPE 3
!define EXIT_NO_RIGHTS 4
; What the elevated copy's exit code says when its finish page asked for
; the game to be started: the copy that waits for it starts the game, as the
; user and without administrator rights.
!define EXIT_START_GAME 100

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh
!include WinMessages.nsh
!include "${FILE_LIST}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; Set by .onInit for the scope: where the game already is, else the
; scope's own folder.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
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
; "user" (only for the current user) or "machine" (for everyone).
Var Scope
; The folders of the game installed for the current user and for everyone
; (each with its uninstaller), "" where it is not installed.
Var UserDir
Var MachineDir
; Each scope's own folder for a new installation.
Var UserDefault
Var MachineDefault
; The folder given with /D=, "" without.
Var FolderGiven
; The folder last proposed for the chosen scope.
Var Proposed
; 1 when the game installed in the other scope is to be removed first.
Var ReplaceOther
; 1 when the process has administrator rights (an elevated token).
Var Elevated
; 1 in the copy started with administrator rights (/ELEVATED).
Var Relaunched
; The scope page's radio buttons.
Var ScopeUserButton
Var ScopeMachineButton

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The horse beside the welcome and finish pages, drawn from the game's
; icon at build time (side_picture_tool.cpp).
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartGame

; The elevated copy starts after the pages its first copy has shown.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipInElevatedCopy
!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopeLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ComponentsShow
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

LangString WelcomeText ${LANG_ENGLISH} "This wizard installs ${PRODUCT} ${VERSION}, a small game: a horse and a button jump about a window, and you catch the horse with the mouse.$\r$\n$\r$\nYou choose who it is for: you alone, in $UserDefault, with no administrator rights; or everyone on this computer, in $MachineDefault, once Windows has granted administrator rights. The game gets a shortcut in the Start menu, one on the desktop if you like, and an entry in Settings › Apps, from which it can be removed.$\r$\n$\r$\n$_CLICK"
LangString WelcomeText ${LANG_RUSSIAN} "Этот мастер установит игру «${PRODUCT}» ${VERSION}: по окну прыгают конь и кнопка, а вы ловите коня мышью.$\r$\n$\r$\nВы выберете, для кого её установить: только для себя — в папку $UserDefault, без прав администратора, или для всех пользователей этого компьютера — в папку $MachineDefault, когда Windows предоставит права администратора. Игра получит ярлык в меню «Пуск», по желанию — ярлык на рабочем столе, и строку в разделе «Параметры › Приложения», откуда её можно удалить.$\r$\n$\r$\n$_CLICK"
LangString ScopeTitle ${LANG_ENGLISH} "Who will play"
LangString ScopeTitle ${LANG_RUSSIAN} "Кто будет играть"
LangString ScopeSubtitle ${LANG_ENGLISH} "Install ${PRODUCT} for you alone or for everyone who uses this computer."
LangString ScopeSubtitle ${LANG_RUSSIAN} "Установите игру «${PRODUCT}» только для себя или для всех, кто работает на этом компьютере."
LangString ScopeUser ${LANG_ENGLISH} "Only for &me"
LangString ScopeUser ${LANG_RUSSIAN} "Только для &меня"
LangString ScopeUserText ${LANG_ENGLISH} "In $UserDefault, with shortcuts for you alone. No administrator rights are needed."
LangString ScopeUserText ${LANG_RUSSIAN} "В папку $UserDefault, с ярлыками только для вас. Права администратора не нужны."
LangString ScopeMachine ${LANG_ENGLISH} "For &everyone on this computer"
LangString ScopeMachine ${LANG_RUSSIAN} "Для &всех пользователей этого компьютера"
LangString ScopeMachineText ${LANG_ENGLISH} "In $MachineDefault, with shortcuts for every user of this computer. Windows asks for administrator rights first."
LangString ScopeMachineText ${LANG_RUSSIAN} "В папку $MachineDefault, с ярлыками для каждого пользователя этого компьютера. Сначала Windows запросит права администратора."
LangString InstalledForUser ${LANG_ENGLISH} "${PRODUCT} is installed for you alone now, in $UserDir."
LangString InstalledForUser ${LANG_RUSSIAN} "Сейчас игра «${PRODUCT}» установлена только для вас, в папке $UserDir."
LangString InstalledForMachine ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer now, in $MachineDir."
LangString InstalledForMachine ${LANG_RUSSIAN} "Сейчас игра «${PRODUCT}» установлена для всех пользователей этого компьютера, в папке $MachineDir."
LangString ReplaceMachine ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer, in $MachineDir. To install it only for you, that installation is removed first (Windows asks for administrator rights for that). Remove it and go on?"
LangString ReplaceMachine ${LANG_RUSSIAN} "Игра «${PRODUCT}» установлена для всех пользователей этого компьютера, в папке $MachineDir. Чтобы установить её только для вас, сначала будет удалена эта установка (для этого Windows запросит права администратора). Удалить её и продолжить?"
LangString ReplaceUser ${LANG_ENGLISH} "${PRODUCT} is installed for you alone, in $UserDir. To install it for everyone, that installation is removed first. Remove it and go on?"
LangString ReplaceUser ${LANG_RUSSIAN} "Игра «${PRODUCT}» установлена только для вас, в папке $UserDir. Чтобы установить её для всех пользователей, сначала будет удалена эта установка. Удалить её и продолжить?"
LangString NoRights ${LANG_ENGLISH} "${PRODUCT} can be installed for everyone only with administrator rights, and Windows has not granted them. Choose $\"Only for me$\", or try again."
LangString NoRights ${LANG_RUSSIAN} "Установить игру «${PRODUCT}» для всех пользователей можно только с правами администратора, а Windows их не предоставила. Выберите «Только для меня» или попробуйте ещё раз."
LangString UnNoRights ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer and can be removed only with administrator rights, which Windows has not granted. Nothing has been removed."
LangString UnNoRights ${LANG_RUSSIAN} "Игра «${PRODUCT}» установлена для всех пользователей этого компьютера, и удалить её можно только с правами администратора, которые Windows не предоставила. Ничего не удалено."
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

; $Elevated: 1 when this process has administrator rights (Windows gave it
; its elevated token), else 0.
Function ${un}CheckElevated
  StrCpy $Elevated 0
  ; TOKEN_QUERY (8).
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .R0) i .R1'
  ${If} $R1 != 0
    ; TokenElevation (20): a DWORD, non-zero when elevated.
    System::Call 'advapi32::GetTokenInformation(p R0, i 20, *i .R2, i 4, *i .R3) i .R1'
    ${If} $R1 != 0
    ${AndIf} $R2 != 0
      StrCpy $Elevated 1
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R0)'
  ${EndIf}
FunctionEnd

; Starts this program again with the parameters $R5, asking Windows for
; administrator rights (the "runas" verb: the UAC prompt), and waits for it.
; $R6: its exit code, or "" when it did not start (the prompt refused).
; (The path and the parameters reach the call through registers, whatever
; commas or brackets they hold.)
Function ${un}RunElevated
  StrCpy $R6 ""
  StrCpy $0 $EXEPATH
  StrCpy $1 $R5
  ; SHELLEXECUTEINFOW of 64-bit Windows, 112 bytes: SEE_MASK_NOCLOSEPROCESS
  ; and SEE_MASK_FLAG_NO_UI, SW_SHOWNORMAL.
  System::Call '*(i 112, i 0x440, p $HWNDPARENT, w "runas", w r0, w r1, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .R0'
  System::Call 'shell32::ShellExecuteExW(p R0) i .R1'
  ${If} $R1 != 0
    System::Call '*$R0(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .R2)'
    ${If} $R2 != 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i -1)'
      System::Call 'kernel32::GetExitCodeProcess(p R2, *i .R6)'
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
  System::Free $R0
FunctionEnd
!macroend
!insertmacro GAME_FUNCTIONS ""
!insertmacro GAME_FUNCTIONS "un."

; $UserDir and $MachineDir: the folders where the game is installed for the
; current user and for everyone, by their entries, each only while its
; uninstaller is there.
!macro READ_INSTALLED HIVE VAR
  ReadRegStr ${VAR} ${HIVE} "${UNINSTALL_KEY}" "InstallLocation"
  ${If} ${VAR} != ""
  ${AndIfNot} ${FileExists} "${VAR}\${UNINSTALLER}"
    StrCpy ${VAR} ""
  ${EndIf}
!macroend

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

; The scope's shell folders ($SMPROGRAMS, $DESKTOP), and the folder to
; install into: the one given with /D=, else the one the player chose on
; the directory page, else where the game is installed in this scope, else
; the scope's own folder.
Function ApplyScope
  ${If} $Scope == machine
    SetShellVarContext all
    StrCpy $R0 $MachineDir
    StrCpy $R1 $MachineDefault
  ${Else}
    SetShellVarContext current
    StrCpy $R0 $UserDir
    StrCpy $R1 $UserDefault
  ${EndIf}
  ${If} $R0 == ""
    StrCpy $R0 $R1
  ${EndIf}
  ${If} $FolderGiven != ""
    StrCpy $INSTDIR $FolderGiven
  ${ElseIf} $INSTDIR == $Proposed
    StrCpy $INSTDIR $R0
  ${EndIf}
  StrCpy $Proposed $R0
FunctionEnd

; The installation in the other scope, when there is one: $R8 its folder,
; $R4 its scope's switch, $R3 the question that asks to remove it.
Function OtherScope
  ${If} $Scope == machine
    StrCpy $R8 $UserDir
    StrCpy $R4 /CURRENTUSER
    StrCpy $R3 "$(ReplaceUser)"
  ${Else}
    StrCpy $R8 $MachineDir
    StrCpy $R4 /ALLUSERS
    StrCpy $R3 "$(ReplaceMachine)"
  ${EndIf}
FunctionEnd

; The elevated copy's first page: no way back to the pages its first copy
; showed.
Function ComponentsShow
  ${If} $Relaunched == 1
    GetDlgItem $R0 $HWNDPARENT 3
    EnableWindow $R0 0
  ${EndIf}
FunctionEnd

Function SkipInElevatedCopy
  ${If} $Relaunched == 1
    Abort
  ${EndIf}
FunctionEnd

; Only for me, or for everyone on this computer.
Function ScopePage
  ${If} $Relaunched == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(ScopeTitle)" "$(ScopeSubtitle)"
  nsDialogs::Create 1018
  Pop $R0
  ${If} $R0 == error
    Abort
  ${EndIf}
  ; The two choices are one group, which the arrow keys move through.
  ${NSD_CreateFirstRadioButton} 0 0 100% 12u "$(ScopeUser)"
  Pop $ScopeUserButton
  ${NSD_CreateAdditionalRadioButton} 0 46u 100% 12u "$(ScopeMachine)"
  Pop $ScopeMachineButton
  ${NSD_CreateLabel} 12u 14u -12u 24u "$(ScopeUserText)"
  Pop $R0
  ${NSD_AddStyle} $R0 ${WS_GROUP}
  ${NSD_CreateLabel} 12u 60u -12u 24u "$(ScopeMachineText)"
  Pop $R0
  ${If} $UserDir != ""
    ${NSD_CreateLabel} 0 96u 100% 24u "$(InstalledForUser)"
    Pop $R0
  ${EndIf}
  ${If} $MachineDir != ""
    ${NSD_CreateLabel} 0 120u 100% 24u "$(InstalledForMachine)"
    Pop $R0
  ${EndIf}
  ${If} $Scope == machine
    ${NSD_Check} $ScopeMachineButton
    ${NSD_SetFocus} $ScopeMachineButton
  ${Else}
    ${NSD_Check} $ScopeUserButton
    ${NSD_SetFocus} $ScopeUserButton
  ${EndIf}
  ${NSD_OnClick} $ScopeUserButton ScopeClicked
  ${NSD_OnClick} $ScopeMachineButton ScopeClicked
  Push $ScopeUserButton
  Call ScopeClicked
  nsDialogs::Show
FunctionEnd

; The shield on Next while "for everyone" is chosen and needs rights.
Function ScopeClicked
  Pop $R0
  ${NSD_GetState} $ScopeMachineButton $R1
  GetDlgItem $R2 $HWNDPARENT 1
  ${If} $R1 == ${BST_CHECKED}
  ${AndIf} $Elevated != 1
    SendMessage $R2 ${BCM_SETSHIELD} 0 1
  ${Else}
    SendMessage $R2 ${BCM_SETSHIELD} 0 0
  ${EndIf}
FunctionEnd

Function ScopeLeave
  ${NSD_GetState} $ScopeMachineButton $R1
  ${If} $R1 == ${BST_CHECKED}
    StrCpy $Scope machine
  ${Else}
    StrCpy $Scope user
  ${EndIf}
  GetDlgItem $R2 $HWNDPARENT 1
  SendMessage $R2 ${BCM_SETSHIELD} 0 0
  StrCpy $ReplaceOther ""
  Call OtherScope
  ${If} $R8 != ""
    MessageBox MB_YESNO|MB_ICONQUESTION "$R3" IDYES +2
    Abort
    StrCpy $ReplaceOther 1
  ${EndIf}
  ${If} $Scope == machine
  ${AndIf} $Elevated != 1
    Call InstallElevated
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoRights)"
    Abort
  ${EndIf}
  Call ApplyScope
FunctionEnd

; An installation of the game, in this folder or another, is removed by
; its own uninstaller ($R8 its folder, $R4 its scope's switch), run from a
; copy so that it removes itself as well and waited for: its files,
; shortcuts and entry make way for this one's.  Should it fail, the
; installation stops here, with the game as it was.
Function RemoveInstalled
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
    ExecWait '"$PLUGINSDIR\previous-${UNINSTALLER}" /S $R4 _?=$R8' $R7
    Delete "$PLUGINSDIR\previous-${UNINSTALLER}"
  ${EndIf}
  ${If} $R7 != 0
    DetailPrint "$(PreviousStays)"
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
  ; The other scope's installation first, when the player agreed or
  ; /REPLACE asked for it; then this scope's.
  ${If} $ReplaceOther == 1
    Call OtherScope
    Call RemoveInstalled
  ${EndIf}
  ${If} $Scope == machine
    StrCpy $R8 $MachineDir
    StrCpy $R4 /ALLUSERS
  ${Else}
    StrCpy $R8 $UserDir
    StrCpy $R4 /CURRENTUSER
  ${EndIf}
  Call RemoveInstalled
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
  ; HKLM for everyone, HKCU for the current user.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $R4 _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S $R4 _?=$INSTDIR'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(DesktopShortcut)" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
SectionEnd

; The parameters for the elevated copy of the installer: the same choices,
; for everyone, in $R5.
Function ElevatedParameters
  StrCpy $R5 "/ALLUSERS /ELEVATED"
  ${If} ${Silent}
    StrCpy $R5 "/S $R5"
    ${If} ${SectionIsSelected} ${SecDesktop}
      StrCpy $R5 "$R5 /DESKTOP"
    ${EndIf}
  ${EndIf}
  ${If} $ReplaceOther == 1
    StrCpy $R5 "$R5 /REPLACE"
  ${EndIf}
  ${If} $FolderGiven != ""
    StrCpy $R5 "$R5 /D=$FolderGiven"
  ${EndIf}
FunctionEnd

; Installs for everyone through an elevated copy of the installer, once
; Windows has granted administrator rights, and ends with its exit code;
; returns only when Windows did not start it.
Function InstallElevated
  Call ElevatedParameters
  ${IfNot} ${Silent}
    HideWindow
  ${EndIf}
  Call RunElevated
  ${If} $R6 == ""
    ${IfNot} ${Silent}
      ShowWindow $HWNDPARENT ${SW_SHOW}
      BringToFront
    ${EndIf}
    Return
  ${EndIf}
  ${If} $R6 == ${EXIT_START_GAME}
    ; The game as the user, without the copy's administrator rights.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
      Exec '"$R0\${PROGRAM}"'
    ${EndIf}
    StrCpy $R6 0
  ${EndIf}
  SetErrorLevel $R6
  Quit
FunctionEnd

; Ticked on the finish page.  In the elevated copy the game is started by
; the copy that waits for it, as the user.
Function StartGame
  ${If} $Relaunched == 1
    SetErrorLevel ${EXIT_START_GAME}
  ${Else}
    Exec '"$INSTDIR\${PROGRAM}"'
  ${EndIf}
FunctionEnd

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

; Sets the error flag unless the option $R1 is on the command line $R0.
!macro OPTION NAME
  ClearErrors
  ${GetOptions} $R0 "${NAME}" $R1
!macroend

Function .onInit
  StrCpy $FreshCopy ""
  StrCpy $MadeFolder ""
  StrCpy $ReplaceOther ""
  StrCpy $Proposed ""
  SetShellVarContext current
  StrCpy $UserDefault "$LOCALAPPDATA\Programs\${PRODUCT}"
  StrCpy $MachineDefault "$PROGRAMFILES64\${PRODUCT}"
  Call CheckElevated
  !insertmacro READ_INSTALLED HKCU $UserDir
  !insertmacro READ_INSTALLED HKLM $MachineDir
  ; NSIS passes over a /D= folder that cannot be one (a file on its path,
  ; a drive that is not there, a relative path) or that is quoted, and
  ; would install into the default folder instead: the folder asked for is
  ; the one tried, and refused if it cannot be used.
  Call RequestedFolder
  StrCpy $FolderGiven $R0
  StrCpy $INSTDIR ""

  ${GetParameters} $R0
  !insertmacro OPTION /ELEVATED
  ${If} ${Errors}
    StrCpy $Relaunched ""
  ${Else}
    StrCpy $Relaunched 1
  ${EndIf}
  ; The scope asked for; else the one the game is installed in; else the
  ; current user.
  !insertmacro OPTION /ALLUSERS
  ${IfNot} ${Errors}
    StrCpy $Scope machine
  ${Else}
    !insertmacro OPTION /CURRENTUSER
    ${IfNot} ${Errors}
      StrCpy $Scope user
    ${ElseIf} $MachineDir != ""
    ${AndIf} $UserDir == ""
      StrCpy $Scope machine
    ${Else}
      StrCpy $Scope user
    ${EndIf}
  ${EndIf}
  !insertmacro OPTION /DESKTOP
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${ElseIf} ${Silent}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  !insertmacro OPTION /REPLACE
  ${IfNot} ${Errors}
    StrCpy $ReplaceOther 1
  ${EndIf}

  ; Without the wizard, or in the elevated copy whose wizard starts after
  ; the scope page: the game installed in the other scope stays unless
  ; /REPLACE (or the player's answer in the copy's wizard) says otherwise.
  ${If} ${Silent}
  ${OrIf} $Relaunched == 1
    Call OtherScope
    ${If} $R8 != ""
    ${AndIf} $ReplaceOther != 1
      MessageBox MB_YESNO|MB_ICONQUESTION "$R3" /SD IDNO IDYES +3
      SetErrorLevel ${EXIT_OTHER_SCOPE}
      Quit
      StrCpy $ReplaceOther 1
    ${EndIf}
    ${If} $Scope == machine
    ${AndIf} $Elevated != 1
    ${AndIf} $Relaunched != 1
      Call InstallElevated
      SetErrorLevel ${EXIT_NO_RIGHTS}
      Quit
    ${EndIf}
  ${EndIf}
  Call ApplyScope
FunctionEnd

; --- Uninstalling --------------------------------------------------------------

Function un.onInit
  ${GetParameters} $R0
  !insertmacro OPTION /CLEANUP
  ${IfNot} ${Errors}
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
  ${EndIf}

  ; The scope named by the entry's command, else the one whose entry names
  ; this folder, else the current user.
  !insertmacro OPTION /ALLUSERS
  ${IfNot} ${Errors}
    StrCpy $Scope machine
  ${Else}
    !insertmacro OPTION /CURRENTUSER
    ${IfNot} ${Errors}
      StrCpy $Scope user
    ${Else}
      StrCpy $Scope user
      ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $R1 == $INSTDIR
        StrCpy $Scope machine
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $Scope == machine
    SetShellVarContext all
    Call un.CheckElevated
    ; (Which uses $R0-$R3: the command line is read again.)
    ${GetParameters} $R0
    !insertmacro OPTION /ELEVATED
    ${If} $Elevated != 1
    ${AndIf} ${Errors}
      ; Again with administrator rights, and its outcome is this one's.
      StrCpy $R5 "/ALLUSERS /ELEVATED _?=$INSTDIR"
      ${If} ${Silent}
        StrCpy $R5 "/S $R5"
      ${EndIf}
      Call un.RunElevated
      ${If} $R6 == ""
        MessageBox MB_OK|MB_ICONSTOP "$(UnNoRights)" /SD IDOK
        StrCpy $R6 ${EXIT_NO_RIGHTS}
      ${EndIf}
      SetErrorLevel $R6
      Quit
    ${EndIf}
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.WaitUntilClosed
  Call un.RemoveGameFiles
  ${If} $R0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$(FilesStay)" /SD IDOK
    Abort
  ${EndIf}
  ; This scope's shortcuts and entry: the common ones and HKLM for
  ; everyone, the user's own and HKCU for the current user.
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ; Running from the folder: a copy in the temporary folder finishes.
    GetTempFileName $R0
    CopyFiles /SILENT "$EXEPATH" "$R0"
    Exec '"$R0" /CLEANUP _?=$INSTDIR'
  ${EndIf}
SectionEnd
