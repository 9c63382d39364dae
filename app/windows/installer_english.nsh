; The installer's and the uninstaller's words in English: the wizard
; speaks them wherever Windows' language is not Russian.  Every message
; names its place and what stays, as the Russian one does; the variables
; in them are the plan's (see "The plan" in installer.nsi) and those the
; steps set for the messages ($InUse, $FailedDir, $FailedCode, $Removed).

!insertmacro VERSION_KEYS ${LANG_ENGLISH} "${PRODUCT} Setup" "© 2026 the ${PRODUCT} developers"

LangString WelcomeText ${LANG_ENGLISH} "This wizard installs ${PRODUCT} ${VERSION}, a small game: a horse and a button jump about a window, and you catch the horse with the mouse.$\r$\n$\r$\nYou choose who it is for: you alone, in $UserDefault, with no administrator rights; or everyone on this computer, in $MachineDefault, once Windows has granted administrator rights. The game gets a shortcut in the Start menu, one on the desktop if you like, and an entry in Settings › Apps, from which it can be removed.$\r$\n$\r$\n$_CLICK"
LangString ScopeTitle ${LANG_ENGLISH} "Who will play"
LangString ScopeSubtitle ${LANG_ENGLISH} "Install ${PRODUCT} for you alone or for everyone who uses this computer."
LangString ScopeUser ${LANG_ENGLISH} "Only for &me"
LangString ScopeUserText ${LANG_ENGLISH} "In $UserDefault, with shortcuts for you alone. No administrator rights are needed."
LangString ScopeMachine ${LANG_ENGLISH} "For &everyone on this computer"
LangString ScopeMachineText ${LANG_ENGLISH} "In $MachineDefault, with shortcuts for every user of this computer. Windows asks for administrator rights first."
LangString InstalledForUser ${LANG_ENGLISH} "${PRODUCT} is installed for you alone now, in $UserDir."
LangString InstalledForMachine ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer now, in $MachineDir."
LangString ReplaceMachine ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer, in $MachineDir. To install it only for you, that installation is removed first (Windows asks for administrator rights for that). Remove it and go on?"
LangString ReplaceUser ${LANG_ENGLISH} "${PRODUCT} is installed for you alone, in $UserDir. To install it for everyone, that installation is removed, once the installation for everyone is in place. Remove it and go on?"
LangString NoRights ${LANG_ENGLISH} "${PRODUCT} can be installed for everyone only with administrator rights, and Windows has not granted them. Choose $\"Only for me$\", or try again."
LangString UnNoRights ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer and can be removed only with administrator rights, which Windows has not granted. Nothing has been removed."
LangString DesktopShortcut ${LANG_ENGLISH} "Desktop shortcut"
LangString GameRunning ${LANG_ENGLISH} "${PRODUCT} is running. Close the game, then choose Retry."
LangString CannotWrite ${LANG_ENGLISH} "${PRODUCT} cannot be installed into $INSTDIR: this folder cannot be created or written to. Choose another folder."
LangString FileInUse ${LANG_ENGLISH} "The file $InUse is in use or read-only. Close ${PRODUCT}, then choose Retry."
LangString UninstallerUnusable ${LANG_ENGLISH} "The uninstaller of the installed ${PRODUCT} in $FailedDir cannot be copied to run it, so that installation cannot be replaced. Nothing has been changed."
LangString PreviousStays ${LANG_ENGLISH} "The installed ${PRODUCT} in $FailedDir could not be removed (exit code $FailedCode), so it cannot be replaced. Nothing has been changed."
LangString PreviousStaysAfter ${LANG_ENGLISH} "The installed ${PRODUCT} in $FailedDir could not be removed (exit code $FailedCode) and stays there. $Removed ${PRODUCT} has not been installed in $INSTDIR."
LangString RemovedMachine ${LANG_ENGLISH} "The installation for everyone in $MachineDir has been removed."
LangString UserInstallStays ${LANG_ENGLISH} "${PRODUCT} is now installed for everyone on this computer, in $INSTDIR. Your own installation in $UserDir could not be removed (exit code $FailedCode) and stays, with its shortcut and its entry in Settings › Apps, from which it can be removed."
LangString OtherNoRights ${LANG_ENGLISH} "${PRODUCT} is installed for everyone on this computer, in $MachineDir, and can be removed only with administrator rights, which Windows has not granted. Nothing has been changed."
LangString FilesStay ${LANG_ENGLISH} "Some files of ${PRODUCT} in $INSTDIR could not be removed. Close the game and run the uninstaller again."
