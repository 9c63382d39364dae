; The installer of Мельтешок for 64-bit Windows, and its uninstaller.
; What they do for the player and for an administrator -- the scopes and
; their folders, the pages, the switches, the exit codes, the languages --
; is described once, in docs/windows.md ("Installing, starting and removing
; the game"); this script is built to it.  How the installer and the
; uninstaller decide is in one place below: "The plan".  Their words are in
; one file a language, installer_english.nsh and installer_russian.nsh.
;
; Built by app/windows/installer.cmake from the files of the zip, with
; FILE_LIST naming each of them (generated at build time):
;   makensis -INPUTCHARSET UTF8 -WX -DVERSION=1.0 -DFILE_LIST=files.nsh
;            -DICON=horse.ico -DPICTURE=side.bmp -DOUTFILE=SETUP.exe
;            installer.nsi
;
; Beside the switches docs/windows.md describes, one internal switch:
;   /ELEVATED  given to the copy started with administrator rights, by the
;              installer or the uninstaller that asked Windows for them.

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
; The exit codes beyond NSIS's own (0 done, 1 cancelled, 2 failed).
!define EXIT_OTHER_SCOPE 3
!define EXIT_NO_RIGHTS 4
; What the elevated copy's exit code says when its finish page asked for
; the game to be started: the player's copy, which waits for it, starts
; the game, as the player and without administrator rights.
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
; No InstallDir: NSIS would work it out before .onInit in every copy, the
; elevated one too, from the player's folders.  The plan sets $INSTDIR.
BrandingText "${PRODUCT} ${VERSION}"
; A file that cannot be written ends the installation: no half-replaced
; game.
AllowSkipFiles off

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"

; --- The plans' variables (see "The plan" below) -------------------------------
; What the plans are worked out from: the command line, the registry, this
; process's rights and the wizard's answers.  .onInit, un.onInit and the
; scope page set them and decide nothing.
Var Role          ; player | elevated (/ELEVATED)
Var Elevated      ; 1 when this process has administrator rights already
Var ScopeAsked    ; machine | user: /ALLUSERS, /CURRENTUSER or the scope
                  ; page's choice; "" none of them
Var ReplaceAsked  ; 1: the other scope's installation may go (/REPLACE,
                  ; or Yes to the wizard's question)
Var UserDir       ; where the game is installed for the player ("" none)
Var MachineDir    ; where the game is installed for everyone ("" none)
Var UserDefault   ; each scope's own folder for a new installation
Var MachineDefault
Var FolderGiven   ; the folder given with /D=, "" without
Var Cleanup       ; the uninstaller: 1 with /CLEANUP
; What the plans decide: their named outputs, which the steps read.
Var Scope         ; user | machine
Var Next          ; what this copy does next (see each plan)
Var EarlierDir    ; this scope's installation, to be replaced; "" none
Var OtherDir      ; the other scope's installation; "" none
Var OtherRemoval  ; first | last: when the other scope's installation
                  ; goes; "" it stays
Var ProbeOther    ; the other installation whose files this copy removes
                  ; and so probes; "" none
Var EarlierSwitches  ; the scope switches for each removal's uninstaller
Var OtherSwitches
Var Proposed      ; the folder last proposed for the chosen scope
; What the steps leave for the later ones.
Var EarlierCopy   ; copies of the uninstallers to run, made before anything
Var OtherCopy     ;   is removed
Var FreshCopy     ; 1 once the game is copied into a folder without it
Var MadeFolder    ; 1 when this installer made the install folder
; What the messages name (the words' variables).
Var InUse         ; a file found in use
Var FailedDir     ; the installation that could not be removed ...
Var FailedCode    ; ... and its uninstaller's exit code
Var Removed       ; what has been removed already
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

!addincludedir "${__FILEDIR__}"
!include installer_english.nsh
!include installer_russian.nsh


; --- The plan ---------------------------------------------------------------------
;
; Every decision of the installer and of the uninstaller is made here, from
; what .onInit, un.onInit and the scope page have read (the variables above);
; the steps that follow read only what a plan decides.  The silent
; installation and the wizard share the installer's plan.  It is worked out
; by the copy the player started and, for its own part alone, by the copy
; started with administrator rights.
;
;   $Role        player:   the copy the player started, as the player;
;                elevated: the copy started with administrator rights
;                          (/ELEVATED).  It gets its whole task on its
;                          command line and looks at the computer's places
;                          alone (HKLM, Program Files, the common Start menu
;                          and desktop): never at HKCU, %LOCALAPPDATA%,
;                          %APPDATA% or the player's Start menu and desktop,
;                          which are another account's when someone else
;                          typed the administrator's password.
;
; The installer's plan (Plan):
;   $Scope       user | machine: where this installation goes: the scope
;                asked for; else the one the game is installed in, when it
;                is installed for everyone alone; else the current user;
;   $INSTDIR     its folder: /D=, else the folder page's, else where the
;                game is in this scope, else the scope's own folder;
;   $EarlierDir  the game installed in this scope, replaced by this one;
;   $OtherDir    the game installed in the other scope ("" in the elevated
;                copy, which never looks);
;   $Next        proceed: this copy installs;
;                ask:     the wizard asks whether the other scope's
;                         installation may go;
;                refuse:  silently, exit code 3, nothing changed;
;                elevate: the elevated copy installs for everyone and this
;                         copy waits for it;
;   $OtherRemoval, $ProbeOther, $EarlierSwitches, $OtherSwitches: who
;                removes what, and how, once every check that can refuse
;                has passed (Checks):
;     - this scope's earlier installation: its own uninstaller, run by the
;       copy that installs, before the files are copied;
;     - the other scope's installation for everyone (first): its own
;       uninstaller (which asks for administrator rights itself), run by
;       the player's copy before anything else is removed;
;     - the other scope's installation for the player (last): its own
;       uninstaller, run by the player's copy as the player, once this
;       installation for everyone is in place; its files are probed with
;       this copy's own.
Function Plan
  ${If} $ScopeAsked != ""
    StrCpy $Scope $ScopeAsked
  ${ElseIf} $MachineDir != ""
  ${AndIf} $UserDir == ""
    StrCpy $Scope machine
  ${Else}
    StrCpy $Scope user
  ${EndIf}
  ${If} $Scope == machine
    SetShellVarContext all
    StrCpy $EarlierDir $MachineDir
    StrCpy $OtherDir $UserDir
    StrCpy $R0 $MachineDefault
  ${Else}
    SetShellVarContext current
    StrCpy $EarlierDir $UserDir
    StrCpy $OtherDir $MachineDir
    StrCpy $R0 $UserDefault
  ${EndIf}
  ${If} $EarlierDir != ""
    StrCpy $R0 $EarlierDir
  ${EndIf}
  ${If} $FolderGiven != ""
    StrCpy $INSTDIR $FolderGiven
  ${ElseIf} $INSTDIR == $Proposed
    ; (Not a folder the player typed on the folder page.)
    StrCpy $INSTDIR $R0
  ${EndIf}
  StrCpy $Proposed $R0

  ${If} $OtherDir != ""
  ${AndIf} $ReplaceAsked != 1
    ${If} ${Silent}
      StrCpy $Next refuse
    ${Else}
      StrCpy $Next ask
    ${EndIf}
  ${ElseIf} $Scope == machine
  ${AndIf} $Role == player
  ${AndIf} $Elevated != 1
    StrCpy $Next elevate
  ${Else}
    StrCpy $Next proceed
  ${EndIf}

  ${If} $Scope == user
    StrCpy $EarlierSwitches /CURRENTUSER
  ${ElseIf} $Role == elevated
  ${OrIf} $Elevated == 1
    StrCpy $EarlierSwitches "/ALLUSERS /ELEVATED"
  ${Else}
    StrCpy $EarlierSwitches /ALLUSERS
  ${EndIf}
  StrCpy $OtherRemoval ""
  StrCpy $OtherSwitches ""
  StrCpy $ProbeOther ""
  ${If} $ReplaceAsked == 1
  ${AndIf} $OtherDir != ""
    ${If} $Scope == user
      StrCpy $OtherRemoval first
      ${If} $Elevated == 1
        StrCpy $OtherSwitches "/ALLUSERS /ELEVATED"
      ${Else}
        StrCpy $OtherSwitches /ALLUSERS
      ${EndIf}
    ${Else}
      StrCpy $OtherRemoval last
      StrCpy $OtherSwitches /CURRENTUSER
      StrCpy $ProbeOther $OtherDir
    ${EndIf}
  ${EndIf}
FunctionEnd

; The uninstaller's plan (un.Plan), from its command line, the entries of
; the two scopes and its folder ($INSTDIR, from _?= or its own place):
;   $Scope       user | machine: the scope named by the entry's command
;                (/ALLUSERS, /CURRENTUSER); else the scope whose entry names
;                this folder (uninstall.exe started in its folder, as by a
;                double click); else, with no entry, the one whose folders
;                hold it;
;   $Next        cleanup: the copy that finishes an uninstallation run in
;                         place (/CLEANUP) removes the uninstaller, then the
;                         folder if empty;
;                elevate: the installation is for everyone and this copy
;                         has no administrator rights: it starts again with
;                         them, and the outcome is that copy's;
;                proceed: this copy uninstalls.
Function un.Plan
  ${If} $Cleanup == 1
    StrCpy $Next cleanup
    Return
  ${EndIf}
  ${If} $ScopeAsked != ""
    StrCpy $Scope $ScopeAsked
  ${ElseIf} $MachineDir == $INSTDIR
    StrCpy $Scope machine
  ${ElseIf} $UserDir == $INSTDIR
    StrCpy $Scope user
  ${Else}
    StrLen $R0 "$PROGRAMFILES64\"
    StrCpy $R0 $INSTDIR $R0
    ${If} $R0 == "$PROGRAMFILES64\"
      StrCpy $Scope machine
    ${Else}
      StrCpy $Scope user
    ${EndIf}
  ${EndIf}
  StrCpy $Next proceed
  ${If} $Scope == machine
    SetShellVarContext all
    ${If} $Elevated != 1
    ${AndIf} $Role == player
      StrCpy $Next elevate
    ${EndIf}
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; The player's copy: the plan carried out up to the point where the wizard
; or the install section takes over.  Silently it ends the installer
; unless this copy installs; in the wizard it returns with the error flag
; set when the scope page is to stay.
Function FollowPlan
  ClearErrors
  ${If} $Next == refuse
    SetErrorLevel ${EXIT_OTHER_SCOPE}
    Quit
  ${ElseIf} $Next == ask
    ${If} $Scope == machine
      StrCpy $R0 "$(ReplaceUser)"
    ${Else}
      StrCpy $R0 "$(ReplaceMachine)"
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION "$R0" IDYES`
      SetErrors
      Return
    ${EndIf}
    StrCpy $ReplaceAsked 1
    Call Plan
  ${EndIf}
  ${If} $Next == elevate
    Call Checks
    Pop $R0
    ${If} $R0 != passed
      ${If} ${Silent}
        SetErrorLevel 2
        Quit
      ${EndIf}
      SetErrors
      Return
    ${EndIf}
    Call InstallElevated
    ; Returns only when Windows did not start the elevated copy.
    ${If} ${Silent}
      SetErrorLevel ${EXIT_NO_RIGHTS}
      Quit
    ${EndIf}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoRights)"
    SetErrors
  ${EndIf}
FunctionEnd

; --- The game's files, shared by the installer and the uninstaller ------------------

!macro PROBE_FILE PATH
  ${If} $InUse == ""
  ${AndIf} ${FileExists} "$INSTDIR\${PATH}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${PATH}" a
    ${If} ${Errors}
      StrCpy $InUse "$INSTDIR\${PATH}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

; Every file in FOLDER (and its folders) that this installer will have
; removed by an uninstaller: the first one in use into $InUse.
!macro PROBE_FOLDER FOLDER
  ${If} $InUse == ""
  ${AndIf} ${FOLDER} != ""
  ${AndIf} ${FileExists} "${FOLDER}\*.*"
    Push "${FOLDER}"
    Call FindFileInUse
  ${EndIf}
!macroend

!macro DELETE_FILE PATH
  Delete "$INSTDIR\${PATH}"
!macroend

!macro REMOVE_FOLDER PATH
  RMDir "$INSTDIR\${PATH}"
!macroend

!macro GAME_FUNCTIONS un
; Returns once the game is not running: its window is not there, and none
; of the files that this copy will replace or remove is in use: the
; game's files in the install folder, and in the installer every file of
; the installations it removes itself (an earlier version's uninstaller
; may remove more files than this version has).  Asks the player to close
; the game, again and again; silently, or on Cancel, sets the error flag,
; before any file is touched.
Function ${un}WaitUntilClosed
  ${Do}
    StrCpy $InUse ""
    FindWindow $R0 "${WINDOW_CLASS}"
    ${If} $R0 == 0
      !if "${un}" == ""
        ${If} $Next == proceed
          !insertmacro FOR_EACH_FILE PROBE_FILE
          ; An uninstaller at work.
          !insertmacro PROBE_FILE "${UNINSTALLER}"
          !insertmacro PROBE_FOLDER $EarlierDir
        ${EndIf}
        !insertmacro PROBE_FOLDER $ProbeOther
      !else
        !insertmacro FOR_EACH_FILE PROBE_FILE
      !endif
      ${If} $InUse == ""
        ClearErrors
        Return
      ${EndIf}
      StrCpy $R0 "$(FileInUse)"
    ${Else}
      StrCpy $R0 "$(GameRunning)"
    ${EndIf}
    DetailPrint "$R0"
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R0" /SD IDCANCEL IDRETRY`
      SetErrors
      Return
    ${EndIf}
  ${Loop}
FunctionEnd

; Removes the game's own files and then its folders where empty: a file
; that is not the game's keeps its folder.  Sets the error flag if a file
; of the game stays.
Function ${un}RemoveGameFiles
  ClearErrors
  !insertmacro FOR_EACH_FILE DELETE_FILE
  ${If} ${Errors}
    StrCpy $R0 1
  ${Else}
    StrCpy $R0 ""
  ${EndIf}
  !insertmacro FOR_EACH_FOLDER REMOVE_FOLDER
  ClearErrors
  ${If} $R0 == 1
    SetErrors
  ${EndIf}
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

; Starts this program again with the parameters on the stack, asking
; Windows for administrator rights (the "runas" verb: the UAC prompt), and
; waits for it; leaves its exit code on the stack, or "" when it did not
; start (the prompt refused, or Windows could not start it).  (The path
; and the parameters reach the call through registers, whatever commas or
; brackets they hold.)
Function ${un}RunElevated
  Exch $1
  Push $0
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 ""
  StrCpy $0 $EXEPATH
  ; SHELLEXECUTEINFOW of 64-bit Windows, 112 bytes: SEE_MASK_NOCLOSEPROCESS
  ; and SEE_MASK_FLAG_NO_UI, SW_SHOWNORMAL.
  System::Call '*(i 112, i 0x440, p $HWNDPARENT, w "runas", w r0, w r1, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .R0'
  System::Call 'shell32::ShellExecuteExW(p R0) i .R1'
  ${If} $R1 != 0
    System::Call '*$R0(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .R2)'
    ${If} $R2 != 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i -1)'
      System::Call 'kernel32::GetExitCodeProcess(p R2, *i .R1)'
      StrCpy $R3 $R1
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
  System::Free $R0
  StrCpy $1 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $0
  Exch $1
FunctionEnd
!macroend
!insertmacro GAME_FUNCTIONS ""
!insertmacro GAME_FUNCTIONS "un."

; The first file in the folder on the stack, or in a folder in it, that
; cannot be opened for writing, into $InUse.
Function FindFileInUse
  Exch $R3
  Push $R4
  Push $R5
  Push $R6
  ; The folders still to look into, on the stack above these.
  Push $R3
  StrCpy $R6 1
  ${DoWhile} $R6 > 0
    Pop $R3
    IntOp $R6 $R6 - 1
    ${If} $InUse == ""
      ClearErrors
      FindFirst $R4 $R5 "$R3\*.*"
      ${DoUntil} ${Errors}
        ${If} $R5 != "."
        ${AndIf} $R5 != ".."
          ${If} ${FileExists} "$R3\$R5\*.*"
            Push "$R3\$R5"
            IntOp $R6 $R6 + 1
          ${ElseIf} $InUse == ""
            ClearErrors
            FileOpen $R0 "$R3\$R5" a
            ${If} ${Errors}
              StrCpy $InUse "$R3\$R5"
            ${Else}
              FileClose $R0
            ${EndIf}
          ${EndIf}
        ${EndIf}
        ClearErrors
        FindNext $R4 $R5
      ${Loop}
      FindClose $R4
    ${EndIf}
  ${Loop}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

; The folder of the game installed in HIVE's scope, by its entry, while its
; uninstaller is there; else "".
!macro READ_INSTALLED HIVE VAR
  ReadRegStr ${VAR} ${HIVE} "${UNINSTALL_KEY}" "InstallLocation"
  ${If} ${VAR} != ""
  ${AndIfNot} ${FileExists} "${VAR}\${UNINSTALLER}"
    StrCpy ${VAR} ""
  ${EndIf}
!macroend

; --- Installing ----------------------------------------------------------------------

; Every check that can refuse, for what this copy itself touches, before
; anything is removed: the game closed and none of the files it will
; remove or replace in use (in the install folder, this scope's earlier
; installation and, for the player's copy, the player's installation that
; is to go); the install folder made and written to; each uninstaller to
; run copied out of its folder.  Leaves "passed" on the stack, or
; "refused", with the player told why, when one refuses; nothing has been
; changed then.  (An outcome on the stack, not the error flag, which every
; test of it clears.)
Function Checks
  StrCpy $EarlierCopy ""
  StrCpy $OtherCopy ""
  Call WaitUntilClosed
  ${If} ${Errors}
    Push refused
    Return
  ${EndIf}
  ${If} $Next == proceed
    Call TryFolder
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "$(CannotWrite)" /SD IDOK
      Push refused
      Return
    ${EndIf}
    Push $EarlierDir
    Call CopyUninstaller
    Pop $EarlierCopy
    ${If} $EarlierCopy == error
      StrCpy $FailedDir $EarlierDir
      MessageBox MB_OK|MB_ICONSTOP "$(UninstallerUnusable)" /SD IDOK
      Push refused
      Return
    ${EndIf}
  ${EndIf}
  ${If} $OtherRemoval != ""
    Push $OtherDir
    Call CopyUninstaller
    Pop $OtherCopy
    ${If} $OtherCopy == error
      StrCpy $FailedDir $OtherDir
      MessageBox MB_OK|MB_ICONSTOP "$(UninstallerUnusable)" /SD IDOK
      Push refused
      Return
    ${EndIf}
  ${EndIf}
  Push passed
FunctionEnd

; A copy of the uninstaller of the installation in the folder on the stack,
; in the plug-ins folder: its path in place of the folder, "" when there is
; no installation, "error" when it cannot be made.  (Run from a copy, the
; uninstaller removes itself too.)
Function CopyUninstaller
  Exch $R1
  Push $R0
  StrCpy $R0 ""
  ${If} $R1 != ""
    InitPluginsDir
    GetTempFileName $R0 "$PLUGINSDIR"
    Delete $R0
    StrCpy $R0 "$R0.exe"
    CopyFiles /SILENT "$R1\${UNINSTALLER}" "$R0"
    ${IfNot} ${FileExists} "$R0"
      StrCpy $R0 error
    ${EndIf}
  ${EndIf}
  StrCpy $R1 $R0
  Pop $R0
  Exch $R1
FunctionEnd

; Runs an uninstaller's copy, silently, on an installation, in a scope,
; and waits for it; the copy goes afterwards.  Takes from the stack (pushed
; in this order) the copy, the installation's folder and the scope
; switches; leaves the uninstaller's exit code ("" when it did not start).
Function RunUninstaller
  Exch $R2
  Exch
  Exch $R1
  Exch 2
  Exch $R0
  Push $R3
  StrCpy $R3 ""
  ClearErrors
  ExecWait '"$R0" /S $R2 _?=$R1' $R3
  ${If} ${Errors}
    StrCpy $R3 ""
  ${EndIf}
  Delete "$R0"
  StrCpy $R1 $R3
  Pop $R3
  Pop $R0
  Pop $R2
  Exch $R1
FunctionEnd

; Removes this scope's earlier installation (the install section's first
; removal but one); stops the installation, saying what stays where, when
; it cannot.
Function RemoveEarlier
  ${If} $EarlierCopy == ""
    Return
  ${EndIf}
  DetailPrint "$EarlierDir\${UNINSTALLER}"
  Push $EarlierCopy
  Push $EarlierDir
  Push $EarlierSwitches
  Call RunUninstaller
  Pop $R0
  ${If} $R0 != 0
    Push $EarlierDir
    Push $R0
    Call StopAtFailedRemoval
  ${EndIf}
FunctionEnd

; Removes the other scope's installation for everyone, before anything else
; is removed (its uninstaller asks for administrator rights itself).
Function RemoveOtherMachine
  ${If} $OtherRemoval != first
  ${OrIf} $OtherCopy == ""
    Return
  ${EndIf}
  DetailPrint "$OtherDir\${UNINSTALLER}"
  Push $OtherCopy
  Push $OtherDir
  Push $OtherSwitches
  Call RunUninstaller
  Pop $R0
  ${If} $R0 == ${EXIT_NO_RIGHTS}
    DetailPrint "$(OtherNoRights)"
    MessageBox MB_OK|MB_ICONSTOP "$(OtherNoRights)" /SD IDOK
    SetErrorLevel ${EXIT_NO_RIGHTS}
    Abort
  ${ElseIf} $R0 != 0
    Push $OtherDir
    Push $R0
    Call StopAtFailedRemoval
  ${EndIf}
  StrCpy $Removed "$(RemovedMachine)"
FunctionEnd

; Removes the player's own installation when the installation for everyone
; has taken its place: by the player's copy, as the player.  A failure here
; leaves both; the player is told where, and the exit code is 2.
Function RemoveOtherUser
  ${If} $OtherRemoval != last
  ${OrIf} $OtherCopy == ""
    Return
  ${EndIf}
  DetailPrint "$OtherDir\${UNINSTALLER}"
  Push $OtherCopy
  Push $OtherDir
  Push $OtherSwitches
  SetShellVarContext current
  Call RunUninstaller
  SetShellVarContext all
  Pop $FailedCode
  ${If} $FailedCode != 0
    DetailPrint "$(UserInstallStays)"
    MessageBox MB_OK|MB_ICONSTOP "$(UserInstallStays)" /SD IDOK
    SetErrorLevel 2
  ${EndIf}
FunctionEnd

; A removal that failed: the installation stops, and the message says
; truly what stays: everything, or what an earlier removal has left.
; Takes from the stack (pushed in this order) the installation's folder
; and its uninstaller's exit code.
Function StopAtFailedRemoval
  Pop $FailedCode
  Pop $FailedDir
  ${If} $Removed == ""
    DetailPrint "$(PreviousStays)"
    MessageBox MB_OK|MB_ICONSTOP "$(PreviousStays)" /SD IDOK
  ${Else}
    DetailPrint "$(PreviousStaysAfter)"
    MessageBox MB_OK|MB_ICONSTOP "$(PreviousStaysAfter)" /SD IDOK
  ${EndIf}
  Abort
FunctionEnd

; Sets the error flag unless the install folder is a full path and
; exists, or can be made, and a file can be written in it.  A folder made
; for the test is kept in $MadeFolder, to be removed should the
; installation not go ahead.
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
      ClearErrors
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

; The elevated copy's first page: no way back to the pages its first copy
; showed.
Function ComponentsShow
  ${If} $Role == elevated
    GetDlgItem $R0 $HWNDPARENT 3
    EnableWindow $R0 0
  ${EndIf}
FunctionEnd

Function SkipInElevatedCopy
  ${If} $Role == elevated
    Abort
  ${EndIf}
FunctionEnd

; Only for me, or for everyone on this computer: it starts at the scope
; the plan has (the one the game is installed in, else only for me).
Function ScopePage
  ${If} $Role == elevated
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
    StrCpy $ScopeAsked machine
  ${Else}
    StrCpy $ScopeAsked user
  ${EndIf}
  GetDlgItem $R2 $HWNDPARENT 1
  SendMessage $R2 ${BCM_SETSHIELD} 0 0
  ; The wizard asks before the other scope's installation goes.
  StrCpy $ReplaceAsked ""
  Call Plan
  Call FollowPlan
  ${If} ${Errors}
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
  Call Checks
  Pop $R0
  ${If} $R0 != passed
    Abort
  ${EndIf}
  Call RemoveOtherMachine
  Call RemoveEarlier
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
  ${If} $Scope == machine
    StrCpy $R1 /ALLUSERS
  ${Else}
    StrCpy $R1 /CURRENTUSER
  ${EndIf}
  ; HKLM for everyone, HKCU for the current user.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $R1 _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S $R1 _?=$INSTDIR'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "$(DesktopShortcut)" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
SectionEnd

; Last: the player's own installation goes once this one for everyone is in
; place (an installer started with administrator rights already, by the
; player's own account).
Section "-RemoveOtherUser"
  Call RemoveOtherUser
SectionEnd

; Installs for everyone through the elevated copy, given its whole task on
; its command line (/D= last, as NSIS reads it only there), then does the
; player's part, and ends with the copy's exit code.  Returns only when
; Windows did not start the copy.
Function InstallElevated
  StrCpy $R0 "/ALLUSERS /ELEVATED"
  ${If} ${Silent}
    StrCpy $R0 "/S $R0"
    ${If} ${SectionIsSelected} ${SecDesktop}
      StrCpy $R0 "$R0 /DESKTOP"
    ${EndIf}
  ${EndIf}
  ${If} $FolderGiven != ""
    StrCpy $R0 "$R0 /D=$FolderGiven"
  ${EndIf}
  ${IfNot} ${Silent}
    HideWindow
  ${EndIf}
  Push $R0
  Call RunElevated
  Pop $R0
  ${If} $R0 == ""
    ${IfNot} ${Silent}
      ShowWindow $HWNDPARENT ${SW_SHOW}
      BringToFront
    ${EndIf}
    Return
  ${EndIf}
  ${If} $R0 == 0
  ${OrIf} $R0 == ${EXIT_START_GAME}
    ; Where the elevated copy has installed the game, as Windows lists it.
    ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
    SetErrorLevel 0
    Call RemoveOtherUser
    ${If} $R0 == ${EXIT_START_GAME}
    ${AndIf} $INSTDIR != ""
      ; The game as the player, without the copy's administrator rights.
      Exec '"$INSTDIR\${PROGRAM}"'
    ${EndIf}
  ${Else}
    SetErrorLevel $R0
  ${EndIf}
  Quit
FunctionEnd

; Ticked on the finish page.  In the elevated copy the game is started by
; the player's copy, which waits for it.
Function StartGame
  ${If} $Role == elevated
    SetErrorLevel ${EXIT_START_GAME}
  ${Else}
    Exec '"$INSTDIR\${PROGRAM}"'
  ${EndIf}
FunctionEnd

; The folder given with /D= on Windows' own command line (NSIS takes /D=
; out of $CMDLINE) into $FolderGiven, without quotes around it or
; backslashes after it; "" when there is none.
Function ReadFolderGiven
  System::Call 'kernel32::GetCommandLineW() w .R1'
  StrLen $R2 $R1
  StrCpy $FolderGiven ""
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
    StrCpy $FolderGiven $R0
    ${Break}
  ${Loop}
FunctionEnd

; Sets the error flag unless the option NAME is on the command line $R0.
!macro OPTION NAME
  ClearErrors
  ${GetOptions} $R0 "${NAME}" $R1
!macroend

; $ScopeAsked from the command line $R0: /ALLUSERS, /CURRENTUSER or neither.
!macro READ_SCOPE_ASKED
  StrCpy $ScopeAsked ""
  !insertmacro OPTION /ALLUSERS
  ${IfNot} ${Errors}
    StrCpy $ScopeAsked machine
  ${Else}
    !insertmacro OPTION /CURRENTUSER
    ${IfNot} ${Errors}
      StrCpy $ScopeAsked user
    ${EndIf}
  ${EndIf}
!macroend

; What the installer's plan is worked out from; then the plan.
Function .onInit
  StrCpy $FreshCopy ""
  StrCpy $MadeFolder ""
  StrCpy $ReplaceAsked ""
  StrCpy $Removed ""
  StrCpy $Proposed ""
  StrCpy $EarlierCopy ""
  StrCpy $OtherCopy ""
  Call CheckElevated
  ${GetParameters} $R0
  !insertmacro OPTION /ELEVATED
  ${If} ${Errors}
    StrCpy $Role player
  ${Else}
    StrCpy $Role elevated
  ${EndIf}

  ; The installations there are: the elevated copy looks at the computer's
  ; alone.
  SetShellVarContext all
  StrCpy $MachineDefault "$PROGRAMFILES64\${PRODUCT}"
  !insertmacro READ_INSTALLED HKLM $MachineDir
  StrCpy $UserDir ""
  StrCpy $UserDefault ""
  ${If} $Role == player
    SetShellVarContext current
    StrCpy $UserDefault "$LOCALAPPDATA\Programs\${PRODUCT}"
    !insertmacro READ_INSTALLED HKCU $UserDir
  ${EndIf}
  ; NSIS passes over a /D= folder that cannot be one (a file on its path,
  ; a drive that is not there, a relative path) or that is quoted, and
  ; would install into the default folder instead: the folder asked for is
  ; the one tried, and refused if it cannot be used.
  Call ReadFolderGiven
  StrCpy $INSTDIR ""

  ${GetParameters} $R0
  !insertmacro READ_SCOPE_ASKED
  !insertmacro OPTION /DESKTOP
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${ElseIf} ${Silent}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  !insertmacro OPTION /REPLACE
  ${IfNot} ${Errors}
  ${AndIf} $Role == player
    StrCpy $ReplaceAsked 1
  ${EndIf}

  Call Plan
  ; The wizard follows the plan once its scope page is left.
  ${If} ${Silent}
    Call FollowPlan
  ${EndIf}
FunctionEnd

; --- Uninstalling --------------------------------------------------------------------

; What the uninstaller's plan is worked out from; then the plan, followed
; up to the uninstall section.
Function un.onInit
  ${GetParameters} $R0
  StrCpy $Cleanup ""
  !insertmacro OPTION /CLEANUP
  ${IfNot} ${Errors}
    StrCpy $Cleanup 1
  ${EndIf}
  StrCpy $Role player
  !insertmacro OPTION /ELEVATED
  ${IfNot} ${Errors}
    StrCpy $Role elevated
  ${EndIf}
  !insertmacro READ_SCOPE_ASKED
  Call un.CheckElevated
  ; The entries' folders, as they stand (the elevated copy, which is
  ; always given its scope, looks at the computer's alone).
  ReadRegStr $MachineDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $UserDir ""
  ${If} $Role == player
    ReadRegStr $UserDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}

  Call un.Plan
  ${If} $Next == cleanup
    ; Once the uninstallation run in place has ended, its uninstaller can
    ; go, and then the folder if empty.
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
  ${ElseIf} $Next == elevate
    ; Again with administrator rights, and its outcome is this one's.
    StrCpy $R0 "/ALLUSERS /ELEVATED _?=$INSTDIR"
    ${If} ${Silent}
      StrCpy $R0 "/S $R0"
    ${EndIf}
    Push $R0
    Call un.RunElevated
    Pop $R0
    ${If} $R0 == ""
      MessageBox MB_OK|MB_ICONSTOP "$(UnNoRights)" /SD IDOK
      StrCpy $R0 ${EXIT_NO_RIGHTS}
    ${EndIf}
    SetErrorLevel $R0
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.WaitUntilClosed
  ${If} ${Errors}
    Abort
  ${EndIf}
  Call un.RemoveGameFiles
  ${If} ${Errors}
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
