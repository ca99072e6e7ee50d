; The Windows installer of the player: scripts/lib/windows-package.sh runs makensis on it
; with these defines:
;
;   VERSION    the project's version (0.1.0)
;   BITS       64 or 32: whether the program in STAGE is for 64-bit or 32-bit Windows
;   STAGE      the folder installed, as it is installed
;   FILES      an include of File lines for STAGE's files, sorted, and
;   REMOVE     one of Delete and RMDir lines for the uninstaller, in the reverse order,
;              both written by the script: files are named one by one (not File /r) so
;              that the order in the installer is the same on every build, and the
;              uninstaller removes what was installed and nothing else, whatever
;              folder the user chose
;   ICON       the program's icon (.ico)
;   LICENCE    the licence page's text
;   OUTFILE    the installer to write
;
; Per user or per machine: the page to choose, or /CurrentUser and /AllUsers on the
; command line; /S installs silently, /D=FOLDER (last on the line) chooses the folder.

Unicode true
; A 64-bit installer for a 64-bit program: it sees the 64-bit registry and Program
; Files without redirection, and runs where only 64-bit Windows (or wine64) is. A
; 32-bit program's installer is 32-bit too, and Windows redirects it on a 64-bit
; system to where 32-bit programs go, for the installer and the uninstaller alike.
!if ${BITS} == 64
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
; The files' times are not stored: the same stage makes the same installer.
SetDateSave off
ManifestDPIAware true
ManifestSupportedOS all

!define PRODUCT "Vormila视频播放器"
!define PUBLISHER "Vormila developers"
!define PROGRAM "vormila-player.exe"
!define LINK "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "uninstall.exe"
!define KEY "Software\Vormila\Vormila Player"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vormila Player"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

; Highest: per machine for an administrator who chooses it, per user otherwise.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!if ${BITS} == 64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!define MULTIUSER_INSTALLMODE_INSTDIR "Vormila Player"
; Where it went, and for whom: an installation over an earlier one and the uninstaller
; find both again (the uninstaller takes the mode whose registry holds it).
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
; Choosing a mode sets the folder that mode's default; a folder given with /D= wins.
!define MULTIUSER_INSTALLMODE_FUNCTION KeepChosenFolder
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is the default where the system's language is neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Var ChosenFolder

Function KeepChosenFolder
  ${If} $ChosenFolder != ""
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
FunctionEnd

Function .onInit
  ; /D= has set $INSTDIR before this runs; MULTIUSER_INIT would set it to the mode's
  ; default.
  StrCpy $ChosenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${LINK}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ; SHCTX is HKLM per machine and HKCU per user, as MultiUser set it.
  WriteRegStr SHCTX "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY}" "InstallMode" "$MultiUser.InstallMode"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${LINK}"
  !include "${REMOVE}"
  ; What the program itself writes beside itself: its skin, deployed at start.
  Delete "$INSTDIR\aero.she"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${KEY}"
  DeleteRegKey /IfEmpty SHCTX "Software\Vormila"
SectionEnd
