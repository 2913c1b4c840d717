#!/usr/bin/env bash
# Fails when an engine source reaches for the file system, threads, GTK or WebKit: the engine takes
# bytes and a cancellation token and answers bytes; files, threads and time limits live in host/
# and cli/. Tests, fuzzers and tools beside the engine may do what they need.
# Usage: tools/check-engine-purity.sh [ROOT]   (ROOT defaults to the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Headers no engine source may include (extended regular expressions over the name in <>).
forbidden_headers=(
  'thread' 'future' 'filesystem' 'fstream' 'pthread\.h' 'unistd\.h' 'fcntl\.h' 'sys/stat\.h'
  'sys/file\.h' 'dirent\.h' 'spawn\.h' 'sys/wait\.h' 'gtk/.*' 'gdk/.*' 'webkit2/.*' 'gio/.*'
  'glib/gstdio\.h' 'jsc/.*' 'JavaScriptCore/.*'
)
# Names that start a thread or touch files even when a header arrives indirectly.
forbidden_names='std::(thread|this_thread|jthread|async|filesystem|ifstream|ofstream|fstream)\b|\bpthread_create\b'
# With <cstdio> or <stdio.h>, formatting into a buffer is fine; these mean files or streams.
stdio_file_names='\b(fopen|fdopen|freopen|fclose|fread|fwrite|fgets|fputs|fputc|fgetc|fprintf|fscanf|fflush|tmpfile|perror|printf|puts|FILE|stdin|stdout|stderr)\b'

# FILE:WHAT the check allows, each with its reason.
allowed=(
  'engine/math/helper_thread.h:<thread>' # the one thread: JavaScriptCore must stay on the thread that made it
  'engine/math/helper_thread.h:std::thread'
  'engine/math/script_context.cpp:<jsc/jsc.h>' # MathJax runs in JavaScriptCore
)

is_allowed() {
  local entry
  for entry in "${allowed[@]}"; do
    [[ $entry == "$1" ]] && return 0
  done
  return 1
}

header_pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($(
  IFS='|'
  echo "${forbidden_headers[*]}"
))>"

mapfile -t sources < <(find engine -type f \( -name '*.h' -o -name '*.cpp' \) \
  -not -path 'engine/*/tests/*' -not -path '*/fuzz/*' -not -path '*/tools/*' | sort)

status=0
report() { # FILE LINE TEXT WHAT
  if ! is_allowed "$1:$4"; then
    echo "$1:$2: $3"
    status=1
  fi
}

for file in "${sources[@]}"; do
  while IFS=: read -r line text; do
    header=$(sed -E 's/.*<([^>]*)>.*/\1/' <<<"$text")
    report "$file" "$line" "$text" "<$header>"
  done < <(grep -nE "$header_pattern" "$file" || true)

  while IFS=: read -r line text; do
    name=$(grep -oE "$forbidden_names" <<<"$text" | head -n 1)
    report "$file" "$line" "$text" "$name"
  done < <(grep -nE "$forbidden_names" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' || true)

  if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(cstdio|stdio\.h)>' "$file"; then
    while IFS=: read -r line text; do
      name=$(grep -oE "$stdio_file_names" <<<"$text" | head -n 1)
      report "$file" "$line" "$text" "$name"
    done < <(grep -nE "$stdio_file_names" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' || true)
  fi
done

if [[ $status -ne 0 ]]; then
  echo "engine purity: the lines above use files, threads, GTK or WebKit inside engine/;" \
    "move that work to host/ or cli/, or add a justified entry to tools/check-engine-purity.sh."
  exit 1
fi
echo "engine purity: no engine source uses files, threads, GTK or WebKit."
