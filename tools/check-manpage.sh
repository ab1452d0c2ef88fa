#!/bin/sh
# Checks that a manual page renders without a single warning (make test runs it).
page=${1:-doc/virelo.1}
[ -f "$page" ] || { echo "no manual page $page" >&2; exit 1; }
out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1) || { echo "$out" >&2; exit 1; }
[ -z "$out" ] || { echo "$out" >&2; exit 1; }
