#!/usr/bin/env bash
# The installer installs for the current user into %LOCALAPPDATA%\Programs\Korvalo, with its
# shortcuts in the user's own start menu: a stand-in package built with the program's installer
# settings, installed silently under Wine ($WINEPREFIX).
#   nsis_per_user_check.sh <source folder> <work folder>
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
printf '#!/bin/sh\nexec makensis "-XTarget amd64-unicode" "$@"\n' >"$work/makensis64"
chmod +x "$work/makensis64"
cmake -S "$source/tests/windows/nsis_per_user" -B "$work/build" -DKORVALO_SOURCE="$source" \
  -DKORVALO_MAKENSIS="$work/makensis64" >/dev/null
(cd "$work/build" && cpack -G NSIS >/dev/null)
installer=$(ls "$work"/build/Korvalo-*.exe)
/usr/lib/wine/wine64 "$installer" /S
/usr/lib/wine/wineserver -w
drive_c=$WINEPREFIX/drive_c
found=$(cd "$drive_c" && find . -iname korvalo.exe | sort)
echo "installed: $found"
status=0
for expected in "AppData/Local/Programs/Korvalo/korvalo.exe" \
  "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvalo/Korvalo.lnk"; do
  if ! compgen -G "$drive_c/users/*/$expected" >/dev/null; then
    echo "missing: users/<user>/$expected"
    status=1
  fi
done
if [ "$(printf '%s\n' "$found" | grep -c .)" -ne 1 ]; then
  echo "installed more than once or nowhere"
  status=1
fi
exit $status
