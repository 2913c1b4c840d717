#!/usr/bin/env bash
# Runs tools/check-engine-purity.sh on small made-up trees: one row per case, the file it holds,
# its text and whether the check must pass.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-engine-purity.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# path | text | expected status (0 passes, 1 fails)
cases=(
  'engine/render/pure.cpp|#include <string>\nint f() { return 1; }|0'
  'engine/render/threads.cpp|#include <thread>|1'
  'engine/render/future.h|#  include <future>|1'
  'engine/import/files.cpp|#include <fstream>|1'
  'engine/import/posix.cpp|#include <unistd.h>|1'
  'engine/import/stat.cpp|#include <sys/stat.h>|1'
  'engine/export/window.cpp|#include <gtk/gtk.h>|1'
  'engine/export/view.cpp|#include <webkit2/webkit2.h>|1'
  'engine/export/gio.cpp|#include <gio/gio.h>|1'
  'engine/zip/path.cpp|std::filesystem::path p;|1'
  'engine/zip/sleep.cpp|void f() { std::this_thread::yield(); }|1'
  'engine/zip/format.cpp|#include <cstdio>\nvoid f(char *b) { std::snprintf(b, 4, "%d", 1); }|0'
  'engine/zip/open.cpp|#include <cstdio>\nvoid f() { std::fopen("x", "r"); }|1'
  'engine/zip/print.cpp|#include <stdio.h>\nvoid f() { printf("x"); }|1'
  'engine/zip/comment.cpp|// std::thread is not used here\nint x;|0'
  'engine/render/tests/helper_test.cpp|#include <thread>\n#include <fstream>|0'
  'engine/import/fuzz/run.cpp|#include <fstream>|0'
  'engine/math/helper_thread.h|#include <thread>\nstd::thread m_thread;|0'
  'engine/math/script_context.cpp|#include <jsc/jsc.h>|0'
  'engine/render/script.cpp|#include <jsc/jsc.h>|1'
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r path text expected <<<"$row"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$path")"
  printf '%b\n' "$text" >"$work/tree/$path"
  set +e
  output=$("$check" "$work/tree" 2>&1)
  status=$?
  set -e
  if [[ $status -ne $expected ]]; then
    echo "FAIL $path: expected status $expected, got $status"
    echo "$output"
    failures=$((failures + 1))
  elif [[ $expected -eq 1 && $output != *"$path:"* ]]; then
    echo "FAIL $path: the offending line was not printed"
    echo "$output"
    failures=$((failures + 1))
  fi
done
echo "${#cases[@]} cases, $failures failed."
[[ $failures -eq 0 ]]
