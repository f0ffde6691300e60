# Holds src/ to the order of src/layers: a source includes "X/..." only when X is its own folder or one
# listed before it; a folder apart ("folder: a b") only its own and the folders it names. Quoted
# includes without a folder are of the source's own folder; angle-bracket includes are not ours.
# Run from the source root as: awk -v layers=src/layers -f cmake/check_layers.awk src/<folder>/<file>...
# (a build step of every build, see cmake/program_checks.cmake); prints each breach and fails.
function trim(s) { gsub(/^[ \t]+|[ \t\r]+$/, "", s); return s }
function fail(msg) { print msg; errors++ }
BEGIN {
    while ((getline line < layers) > 0) {
        line = trim(line)
        if (line == "" || substr(line, 1, 1) == "#") continue
        colon = index(line, ":")
        name = colon ? trim(substr(line, 1, colon - 1)) : line
        if (name in rank || name in apart) { fail(layers ": " name " listed twice"); continue }
        if (colon) {
            apart[name] = 1
            k = split(trim(substr(line, colon + 1)), named, /[ \t]+/)
            for (i = 1; i <= k; i++) may[name, named[i]] = 1
        } else {
            rank[name] = ++n
        }
    }
    close(layers)
}
FNR == 1 {
    split(FILENAME, part, "/")
    folder = part[2]
    known = (folder in rank) || (folder in apart)
    if (!known) fail(FILENAME ": folder not in src/layers")
}
known && /^[ \t]*#[ \t]*include[ \t]*"/ {
    path = $0
    sub(/^[^"]*"/, "", path)
    sub(/".*$/, "", path)
    slash = index(path, "/")
    if (!slash) next
    x = substr(path, 1, slash - 1)
    if (x == folder) next
    where = FILENAME ":" FNR ": includes \"" path "\""
    if (folder in apart) {
        if (!((folder, x) in may)) fail(where ", outside its allowed folders")
    } else if (x in rank) {
        if (rank[x] > rank[folder]) fail(where ", a layer above " folder)
    } else if (x in apart) {
        fail(where ", a folder apart, outside the layers")
    } else {
        fail(where ", not a folder in src/layers")
    }
}
END { exit errors ? 1 : 0 }
