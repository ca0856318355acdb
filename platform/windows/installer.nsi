; The updater's Windows installer: the programs, the five firmware images beside them, a
; Start-menu entry and an uninstaller that removes exactly what was installed.
; Built by the windows-installer target (platform/windows/Packaging.cmake), which defines
; VERSION, APP_NAME, OUTFILE, UPDATER_EXE, UPDATE_EXE, SIMULATED_EXE and IMAGE_DIR.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarqUpdater"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!include "MUI2.nsh"
!include "x64.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This updater runs on 64-bit Windows only." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Section "Install"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "/oname=tarq-updater.exe" "${UPDATER_EXE}"
    File "/oname=tarq-update.exe" "${UPDATE_EXE}"
    File "/oname=tarq-updater-simulated.exe" "${SIMULATED_EXE}"
    SetOutPath "$INSTDIR\resources"
    File "${IMAGE_DIR}\BOOT.BIN"
    File "${IMAGE_DIR}\FS.BIN"
    File "${IMAGE_DIR}\MAIN.BIN"
    File "${IMAGE_DIR}\MAININFO.BIN"
    File "${IMAGE_DIR}\PRESET.BIN"
    SetOutPath "$INSTDIR"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\tarq-updater.exe"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Only the files written above: a folder the user chose may hold other things, so it is removed
; only once empty.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    Delete "$INSTDIR\resources\BOOT.BIN"
    Delete "$INSTDIR\resources\FS.BIN"
    Delete "$INSTDIR\resources\MAIN.BIN"
    Delete "$INSTDIR\resources\MAININFO.BIN"
    Delete "$INSTDIR\resources\PRESET.BIN"
    RMDir "$INSTDIR\resources"
    Delete "$INSTDIR\tarq-updater.exe"
    Delete "$INSTDIR\tarq-update.exe"
    Delete "$INSTDIR\tarq-updater-simulated.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
