#!/bin/sh
# The Windows package: the zip holds exactly the program and its two content files, each as it
# lies beside the zip (the content files those of the Linux build), and README.txt; the program
# is a console program that needs only the DLLs Windows ships, and declares itself aware of each
# monitor's scaling.
. "$(dirname "$0")/../e2e/lib.sh"

zip=$ZIB_PACKAGE/zib-windows.zip
names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "README.txt zib.exe zib.xm zibdata.dat " ] || fail "the zip holds: $names"
for name in zib.exe zibdata.dat zib.xm; do
    unzip -p "$zip" "$name" | cmp -s - "$ZIB_PACKAGE/$name" || fail "$name in the zip differs from the one beside it"
done
unzip -p "$zip" README.txt | cmp -s - "$ZIB_README" || fail "README.txt in the zip is not windows/README.txt"
cmp -s "$ZIB_PACKAGE/zibdata.dat" "$ZIB_DATA" || fail "zibdata.dat is not the Linux build's"
cmp -s "$ZIB_PACKAGE/zib.xm" "$ZIB_TUNE" || fail "zib.xm is not the Linux build's"

headers=$("$OBJDUMP" -p "$ZIB_EXE")
echo "$headers" | grep -q '^Subsystem.*(Windows CUI)' || fail "zib.exe is not a console program"
# Windows' own DLLs; anything else (the C++ runtime, Allegro, libopenmpt) must be linked in.
windows_dlls=" kernel32 user32 gdi32 comdlg32 ole32 oleaut32 rpcrt4 advapi32 shell32 winmm ddraw dsound dinput dinput8 msvcrt "
for dll in $(echo "$headers" | awk '/DLL Name:/ { print tolower($3) }'); do
    case "$windows_dlls" in
    *" ${dll%.dll} "*) ;;
    *) fail "zib.exe needs $dll, which Windows does not ship" ;;
    esac
done
echo "imports: $(echo "$headers" | awk '/DLL Name:/ { printf "%s ", $3 }')"
# Without its manifest Windows would report a scaled desktop and stretch the picture.
grep -a -q '<dpiAwareness[^>]*>PerMonitorV2' "$ZIB_EXE" ||
    fail "zib.exe carries no manifest that makes it aware of each monitor's scaling"
finish
