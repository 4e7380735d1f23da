; The Windows installer of Cuemora, made by scripts/windows with Debian's NSIS:
;   makensis -DVERSION=1.0 -DSOURCE=<program folder> -DOUTFILE=<setup.exe> installer.nsi
; It installs the program folder into Program Files with a Start-menu entry and a desktop shortcut,
; installs silently with /S, and its uninstaller removes the program's own files only: the room's
; data (in the user's local application data, since Program Files is not the room's to write) stays.
; A 64-bit installer for the 64-bit program: it runs where the program can (and under a 64-bit
; Wine without its 32-bit half).
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

!ifndef VERSION
  !error "VERSION is not set"
!endif
!ifndef SOURCE
  !error "SOURCE (the program folder) is not set"
!endif
!ifndef OUTFILE
  !define OUTFILE "cuemora-setup-${VERSION}.exe"
!endif

Name "Cuemora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Cuemora"
InstallDirRegKey HKLM "Software\Cuemora" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Cuemora ${VERSION}"

!define MUI_ICON "${SOURCE}\cuemora.ico"
!define MUI_UNICON "${SOURCE}\cuemora.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSES\README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\cuemora.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Cuemora"

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${Else}
    MessageBox MB_ICONSTOP "Cuemora 需要 64 位的 Windows。"
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Cuemora" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; The whole program folder, as the portable zip holds it.
  File /r "${SOURCE}\*.*"
  ; The uninstaller also marks the folder as an installed program's: the program keeps the room
  ; in the user's local application data, never among its own files.
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Cuemora" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Cuemora"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Brellix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cuemora.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; For every user of the counter PC: the Start menu's entry and the desktop's shortcut.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Cuemora"
  CreateShortcut "$SMPROGRAMS\Cuemora\Cuemora.lnk" "$INSTDIR\cuemora.exe" "" "$INSTDIR\cuemora.exe" 0
  CreateShortcut "$SMPROGRAMS\Cuemora\卸载 Cuemora.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Cuemora.lnk" "$INSTDIR\cuemora.exe" "" "$INSTDIR\cuemora.exe" 0
SectionEnd

Section "Uninstall"
  ; The program's own files only, by name: a room kept beside the program (copied there by hand)
  ; and the room in the user's local application data are the room's, and stay.
  !include "${SOURCE}\..\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Cuemora\Cuemora.lnk"
  Delete "$SMPROGRAMS\Cuemora\卸载 Cuemora.lnk"
  RMDir "$SMPROGRAMS\Cuemora"
  Delete "$DESKTOP\Cuemora.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Cuemora"
SectionEnd
