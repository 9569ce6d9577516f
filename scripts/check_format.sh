#!/usr/bin/env bash
# Checks that the C++ lines a change adds or alters follow .clang-format, with Debian's
# clang-format 14 (scripts/setup.sh installs it). Lines the change leaves alone are not checked,
# so a change never has to reformat what it did not write.
#
# The change is everything since the merge base with main (local main, else origin/main):
# commits, uncommitted edits and files git does not track yet. On main itself, or in a clone
# without it, the change is the last commit (and anything uncommitted). Prints the edits
# clang-format would make and fails when there are any; --fix makes them instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

fix=()
case ${1:-} in
    '') ;;
    --fix) fix=(-i) ;;
    *)
        echo "usage: scripts/check_format.sh [--fix]" >&2
        exit 2
        ;;
esac
if [[ ! -f .clang-format ]]; then
    echo "check_format.sh: the repository has no .clang-format" >&2
    exit 1
fi
if ! command -v clang-format-14 >/dev/null || ! command -v clang-format-diff-14 >/dev/null; then
    echo "check_format.sh: clang-format-14 is missing; scripts/setup.sh installs it" >&2
    exit 1
fi

head=$(git rev-parse HEAD)
base=
for main in main origin/main; do
    if git rev-parse -q --verify "$main^{commit}" >/dev/null; then
        base=$(git merge-base HEAD "$main")
        break
    fi
done
if [[ -z $base || $base == "$head" ]]; then
    # The last commit; a first commit is compared with the empty tree. A shallow clone that
    # lacks the parent cannot tell what the commit changed.
    if base=$(git rev-parse -q --verify HEAD~1); then
        :
    elif [[ $(git rev-parse --is-shallow-repository) == true ]]; then
        echo "check_format.sh: a shallow clone without the last commit's parent; nothing" \
            "checked (fetch one more commit: git fetch --deepen=1)" >&2
        exit 0
    else
        base=$(git hash-object -t tree /dev/null)
    fi
fi

sources=('*.cpp' '*.h')
change=$(mktemp)
trap 'rm -f "$change"' EXIT
{
    git diff -U0 --no-color --no-ext-diff "$base" -- "${sources[@]}"
    while IFS= read -r -d '' file; do
        git diff --no-index -U0 --no-color /dev/null "$file" || true
    done < <(git ls-files -z --others --exclude-standard -- "${sources[@]}")
} >"$change"

edits=$(clang-format-diff-14 -p1 -binary clang-format-14 -iregex '.*\.(cpp|h)' "${fix[@]}" \
    <"$change")
if ((${#fix[@]})); then
    exit 0
fi
if [[ -n $edits ]]; then
    printf '%s\n' "$edits"
    echo "check_format.sh: the lines above do not follow .clang-format (changes since" \
        "$(git rev-parse --short "$base")); scripts/check_format.sh --fix formats them" >&2
    exit 1
fi
echo "check_format.sh: the changed lines since $(git rev-parse --short "$base") follow .clang-format"
