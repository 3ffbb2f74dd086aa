#!/usr/bin/env bash
# Fails when scripts/setup falls behind what the build uses: every CMake package
# folder the configure step read (recorded in the build's CMake cache), every system
# library the build links and every system header folder it compiles against must
# belong to a Debian package that scripts/setup names, or to one installed as a
# dependency of a package it names. So must the compiler (and, for a sanitized
# clang build, the packages setup adds when asked with --clang), a sanitized build's
# runtime libraries and every program the tests start, directly or from the shell
# scripts they run (programs of Debian's essential packages are everywhere). Optional
# finds that the build does not use (a tool a find module looks for, say) are left
# out: a fresh machine does without them.
# usage: setup_packages.sh <build folder> <source>/scripts/setup
set -euo pipefail
build=$(cd "$1" && pwd)
setup=$2
self=$(readlink -f "$0")
cache=$build/CMakeCache.txt

# The package names of one of setup's lists: the words between "<name>=(" and ")".
package_list() {
    awk -v name="$1=(" 'index($0, name) == 1 { on = 1; $0 = substr($0, length(name) + 1) }
        on { sub(/#.*/, ""); if (sub(/\).*/, "")) on = 2; print; if (on == 2) exit }' "$setup" \
        | tr -s ' \t' '\n' | grep -v '^$'
}
mapfile -t named < <(package_list packages)
[ ${#named[@]} -gt 0 ] || { echo "FAIL: no package list found in $setup"; exit 1; }
# A clang build may also use what "scripts/setup --clang" adds (sanitizer and fuzzer
# runtimes).
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
compiler=$(readlink -f "$(command -v "$compiler")")
if "$compiler" --version 2>/dev/null | grep -q clang; then
    mapfile -t -O ${#named[@]} named < <(package_list clang_packages)
fi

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

# The compiler, and a sanitized build's runtime libraries.
paths+=("$compiler")
if grep -q '^VELKO_\(SANITIZE\|FUZZ\):BOOL=ON' "$cache"; then
    for runtime in asan ubsan_standalone fuzzer; do
        paths+=("$("$compiler" -print-file-name="libclang_rt.$runtime-$(uname -m).a")")
    done
fi

# Programs the tests start: each test's command, and the programs named in the shell
# scripts among its arguments (comments left out; words that are builtins, keywords or
# no program at all resolve to no file and drop out).
mapfile -t essential < <(dpkg-query -W -f='${Package} ${Essential}\n' | sed -n 's/ yes$//p')
for p in "${essential[@]}"; do covered[$p]=1; done
programs=()
scripts=()
while IFS= read -r line; do
    read -r -a words <<< "$(echo "$line" | grep -o '"[^"]*"' | tr -d '"' | tr '\n' ' ')"
    [ ${#words[@]} -gt 0 ] || continue
    programs+=("${words[0]}")
    for w in "${words[@]:1}"; do
        # (This check's own script reads the package tools, which every Debian has.)
        case "$w" in *.sh) [ "$(readlink -f "$w")" = "$self" ] || scripts+=("$w") ;; esac
    done
done < <(find "$build" -name CTestTestfile.cmake -exec grep -h '^add_test(' {} +)
for script in $(printf '%s\n' "${scripts[@]}" | sort -u); do
    mapfile -t -O ${#programs[@]} programs < <(sed 's/\(^\|[[:space:]]\)#.*//' "$script" \
        | grep -o '[A-Za-z][A-Za-z0-9._+-]*' | sort -u)
done
for program in $(printf '%s\n' "${programs[@]}" | sort -u); do
    case "$program" in "$build"/*) continue ;; esac
    resolved=$(command -v "$program" 2>/dev/null) || continue
    case "$resolved" in /*) paths+=("$resolved") ;; esac
done

missing=()
# The packages that own a file: asked by the path found, by its target when it is a
# link, and by its /usr-less name (dpkg knows /bin/bash, not /usr/bin/bash).
owners_of() {
    local target
    target=$(readlink -f "$1")
    for p in "$1" "$target" "${1#/usr}" "${target#/usr}"; do
        if dpkg -S "$p" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u | grep .; then
            return
        fi
    done
}
for path in "${paths[@]}"; do
    owners=$(owners_of "$path") || true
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

# The README names what setup installs: a package added to or dropped from setup's
# lists without the README following is a README that misleads.
readme=$(dirname "$setup")/../README.md
readme_words=$(tr -s ' \t`' '\n\n\n' < "$readme" | sort -u)
for p in $(package_list packages) $(package_list clang_packages); do
    if ! grep -qxF -- "$p" <<<"$readme_words"; then
        echo "FAIL: scripts/setup installs $p, which README.md does not name"
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ]
