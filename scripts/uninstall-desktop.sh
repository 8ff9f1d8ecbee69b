#!/usr/bin/env bash
# Takes SlipDesk out of the current user's application menu again (what install-desktop.sh added).
set -euo pipefail
data="${XDG_DATA_HOME:-$HOME/.local/share}"
rm -f "$data/applications/slipdesk.desktop"
for icon in "$data"/icons/hicolor/*/apps/slipdesk.png; do
  [ -e "$icon" ] && rm -f "$icon"
done
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "SlipDesk is no longer in the application menu."
