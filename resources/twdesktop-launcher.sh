#!/bin/sh
# The program looks for its tw beside its own file, not beside this launcher: start it where
# it lies, wherever the tree was installed or unpacked.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/twdesktop/twdesktop" "$@"
