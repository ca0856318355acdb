; The updater's Windows installer: the programs, the five firmware images beside them, the
; licence, a Start-menu entry and an uninstaller that removes exactly what was installed.
; Built by the windows-installer target (platform/windows/Packaging.cmake), which defines VERSION,
; VERSION_QUAD, APP_NAME, PUBLISHER, HOMEPAGE, RUNNING_MARK, LICENSE_FILE, ICON_FILE, OUTFILE,
; UPDATER_EXE, UPDATE_EXE, SIMULATED_EXE and IMAGE_DIR.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarqUpdater"
; What OpenMutexW answers for a name held under rights this process may not open.
!define ERROR_ACCESS_DENIED 5
!define SYNCHRONIZE 0x00100000

Name "${APP_NAME}"
BrandingText "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP_NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Sets $0 to 1 while any of the programs runs (each holds the running mark, in the global
; namespace or, where that could not be made, in its session's), else to 0. A name that exists
; but may not be opened (a copy run by another user) counts as running.
!macro OpenRunningMark name
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${name}") p .r1 ?e'
    Pop $2
    ${If} $1 P<> 0
        System::Call 'kernel32::CloseHandle(p r1)'
        StrCpy $0 1
    ${ElseIf} $2 = ${ERROR_ACCESS_DENIED}
        StrCpy $0 1
    ${EndIf}
!macroend

!macro RunningCheck un
Function ${un}isUpdaterRunning
    Push $1
    Push $2
    StrCpy $0 0
    !insertmacro OpenRunningMark "Global\${RUNNING_MARK}"
    !insertmacro OpenRunningMark "Local\${RUNNING_MARK}"
    Pop $2
    Pop $1
FunctionEnd

; Refuses to go on while the updater runs: files in use cannot be replaced, and a program
; replaced in the middle of an update would leave the pedal half written.
Function ${un}refuseWhileUpdaterRuns
    check:
    Call ${un}isUpdaterRunning
    StrCmp $0 0 done
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "${APP_NAME} is running. Close every copy of it (its windows, and tarq-update in any terminal), then choose Retry." /SD IDCANCEL IDRETRY check
    Abort
    done:
FunctionEnd
!macroend
!insertmacro RunningCheck ""
!insertmacro RunningCheck "un."

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "This updater runs on 64-bit Windows only." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    Call refuseWhileUpdaterRuns
FunctionEnd

; An installed version, this one or another, is uninstalled first by its own uninstaller, which
; knows its own files: none that this version no longer ships stays behind. Run in place (_?=)
; so that it can be waited for; it cannot delete itself from there, so that is done here.
Function removePreviousVersion
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIfNot} ${FileExists} "$0\uninstall.exe"
        Return
    ${EndIf}
    DetailPrint "Removing the installed version from $0"
    ClearErrors
    ExecWait '"$0\uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 <> 0
        MessageBox MB_ICONSTOP "The installed version in $0 could not be removed. Uninstall it from Apps & features, then run this installer again." /SD IDOK
        Abort
    ${EndIf}
    Delete "$0\uninstall.exe"
    RMDir "$0"
FunctionEnd

Section "Install"
    ; Again here: a copy started while the licence or folder page was showing would hold its
    ; files, and a copy left half done mixes two versions.
    Call refuseWhileUpdaterRuns
    SetShellVarContext all
    Call removePreviousVersion
    SetOutPath "$INSTDIR"
    File "/oname=tarq-updater.exe" "${UPDATER_EXE}"
    File "/oname=tarq-update.exe" "${UPDATE_EXE}"
    File "/oname=tarq-updater-simulated.exe" "${SIMULATED_EXE}"
    File "/oname=LICENSE" "${LICENSE_FILE}"
    SetOutPath "$INSTDIR\resources"
    File "${IMAGE_DIR}\BOOT.BIN"
    File "${IMAGE_DIR}\FS.BIN"
    File "${IMAGE_DIR}\MAIN.BIN"
    File "${IMAGE_DIR}\MAININFO.BIN"
    File "${IMAGE_DIR}\PRESET.BIN"
    SetOutPath "$INSTDIR"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\tarq-updater.exe" "" "$INSTDIR\tarq-updater.exe" 0

    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarq-updater.exe,0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
    Call un.refuseWhileUpdaterRuns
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
    Delete "$INSTDIR\LICENSE"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
