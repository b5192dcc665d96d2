#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, lowest first:
# platform, constants, device, catalogue (formats, then effects, then server), controller, then the
# GUI: app/widgets, app/dialogs, libraries, pages and the shell in app/.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/src"

# The include prefixes each folder may use, in addition to its own.
allowed_for() # folder
{
    local device="platform/ constants/ device/"
    local catalogue="$device catalogue/formats/ catalogue/effects/ catalogue/server/"
    local gui="$catalogue controller/ app/widgets/"
    case $1 in
        platform) echo "platform/" ;;
        constants) echo "platform/ constants/" ;;
        device) echo "$device" ;;
        catalogue/formats) echo "$device catalogue/formats/" ;;
        catalogue/effects) echo "$device catalogue/formats/ catalogue/effects/" ;;
        catalogue/server) echo "$catalogue" ;;
        controller) echo "$catalogue controller/" ;;
        app/widgets) echo "$gui" ;;
        app/dialogs) echo "$gui app/dialogs/" ;;
        libraries/*) echo "$gui app/dialogs/ libraries/" ;;
        pages/*) echo "$gui app/dialogs/ libraries/ pages/" ;;
        app) echo "$gui app/dialogs/ libraries/ pages/ app/" ;;
        *) echo "" ;;
    esac
}

layer_of() # file -> the folder whose rule applies
{
    case $1 in
        catalogue/formats/*) echo catalogue/formats ;;
        catalogue/effects/*) echo catalogue/effects ;;
        catalogue/server/*) echo catalogue/server ;;
        catalogue/*) echo catalogue/unsorted ;;
        app/widgets/*) echo app/widgets ;;
        app/dialogs/*) echo app/dialogs ;;
        app/*) echo app ;;
        libraries/*/*) echo "libraries/$(cut -d/ -f2 <<< "$1")" ;;
        pages/*/*) echo "pages/$(cut -d/ -f2 <<< "$1")" ;;
        *) cut -d/ -f1 <<< "$1" ;;
    esac
}

failures=0
while IFS= read -r file; do
    layer=$(layer_of "$file")
    allowed=$(allowed_for "$layer")
    if [ -z "$allowed" ]; then
        echo "$file: not inside a known layer folder"
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r included; do
        case $included in
            */*) ;;
            *) continue ;; # generated headers and system headers in quotes
        esac
        ok=0
        for prefix in $allowed; do
            if [[ $included == "$prefix"* ]]; then
                ok=1
                break
            fi
        done
        if [ $ok -eq 0 ]; then
            echo "$file includes $included, which lies above its layer ($layer)"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

if [ $failures -ne 0 ]; then
    echo "$failures include(s) against the layer order"
    exit 1
fi
echo "Every include follows the layer order."
