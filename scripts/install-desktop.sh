#!/usr/bin/env bash
# Adds SlipDesk to the desktop's application menu for the current user: an XDG .desktop
# entry and the program's icon in the hicolor theme, pointing at the built program folder.
#   scripts/install-desktop.sh [PROGRAM_FOLDER]   (default: build/SlipDesk)
set -euo pipefail
cd "$(dirname "$0")/.."
folder="$(realpath "${1:-build/SlipDesk}")"
[ -x "$folder/SlipDesk" ] || { echo "install-desktop: no program in $folder (run scripts/build.sh first)" >&2; exit 1; }
[ -d "$folder/Icons" ] || { echo "install-desktop: no icons in $folder/Icons (run scripts/build.sh first)" >&2; exit 1; }
data="${XDG_DATA_HOME:-$HOME/.local/share}"
for dir in "$folder"/Icons/*x*; do
  size="$(basename "$dir")"
  install -D -m 644 "$dir/slipdesk.png" "$data/icons/hicolor/$size/apps/slipdesk.png"
done
mkdir -p "$data/applications"
entry="$data/applications/slipdesk.desktop"
# Exec quoted as desktop entries require: inside double quotes a " ` $ or \ is
# escaped by a backslash, and that backslash is itself escaped in the file's string value
# (so "\\$"), a % is doubled; Path is a plain string, whose backslashes are doubled.
quoted="$(printf '%s' "$folder/SlipDesk" | sed -e 's/["`$\\]/\\\\&/g' -e 's/%/%%/g')"
path="$(printf '%s' "$folder" | sed -e 's/\\/\\\\/g')"
cat > "$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=SlipDesk
Name[zh_CN]=工资条制作打印
GenericName=Payslip maker
GenericName[zh_CN]=工资条制作打印软件
Comment=Keep monthly pay rows and print, export and send payslips
Comment[zh_CN]=录入每月工资，打印、导出和发送工资条
Exec="$quoted"
Path=$path
Icon=slipdesk
Terminal=false
Categories=Office;Finance;
Keywords=payslip;payroll;工资;工资条;
StartupNotify=true
DESKTOP
chmod 644 "$entry"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "SlipDesk is in the application menu: $entry"
