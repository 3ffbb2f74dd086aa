#!/usr/bin/env bash
# Fails when scripts/setup falls behind what the build uses: every CMake package
# folder the configure step read (recorded in the build's CMake cache), every system
# library the build links and every system header folder it compiles against must
# belong to a Debian package that scripts/setup names, or to one installed as a
# dependency of a package it names. Optional finds that the build does not use (a
# tool a find module looks for, say) are left out: a fresh machine does without them.
# usage: setup_packages.sh <build folder> <source>/scripts/setup
set -euo pipefail
build=$1
setup=$2
cache=$build/CMakeCache.txt

# The package names in setup's list: the words between "packages=(" and ")".
mapfile -t named < <(sed -n '/^packages=(/,/^)/p' "$setup" | sed 's/packages=(//; s/)//; s/#.*//' | tr -s ' \t' '\n' | grep -v '^$')
[ ${#named[@]} -gt 0 ] || { echo "FAIL: no package list found in $setup"; exit 1; }

# Everything the named packages pull in (hard dependencies only, as --no-install-recommends installs).
mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${named[@]}" 2>/dev/null \
    | sed -n 's/^ *|\?\(Pre\)\?Depends: //p; s/^\([^ <][^ ]*\)$/\1/p' | tr -d '<>' | sed 's/:any$//' | sort -u)
declare -A covered
for p in "${named[@]}" "${closure[@]}"; do covered[${p%%:*}]=1; done

# Package folders the configure step read (each by its config file, which one package owns).
paths=()
while IFS= read -r dir; do
    [ -d "$dir" ] || continue
    config=$(find "$dir" -maxdepth 1 \( -name '*Config.cmake' -o -name '*-config.cmake' \) | head -1)
    [ -n "$config" ] && paths+=("$config")
done < <(sed -n 's/^[A-Za-z0-9_]*_DIR:PATH=\(\/.*\)/\1/p' "$cache")
# System libraries linked and header folders used (/usr/include itself belongs to everyone).
while IFS= read -r file; do
    [ -e "$file" ] && paths+=("$file")
done < <( (grep -o '/usr/lib/[^ ]*\.so[^ ]*' "$build/build.ninja"; \
           grep -o -- '-isystem /usr/include/[^ ]*' "$build/build.ninja" | sed 's/^-isystem //') | sort -u)

missing=()
for path in "${paths[@]}"; do
    owners=$(dpkg -S "$path" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u) || true
    if [ -z "$owners" ]; then
        # Not from a Debian package (a local install): setup cannot provide it either.
        echo "FAIL: $path belongs to no Debian package"
        missing+=("$path")
        continue
    fi
    ok=0
    for o in $owners; do [ -n "${covered[$o]:-}" ] && ok=1; done
    if [ $ok = 0 ]; then
        echo "FAIL: $path comes from $(echo $owners | tr ' ' ','), which scripts/setup does not install: add it to the package list"
        missing+=("$path")
    fi
done
echo "checked ${#paths[@]} build inputs against ${#named[@]} named packages (${#covered[@]} with dependencies)"
[ ${#missing[@]} -eq 0 ]
