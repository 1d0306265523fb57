#!/bin/sh
# Synthesises the bundled demo's soundtrack, data/music/velmora.ogg, with sox.
# 24 bars at 120 beats per minute (48 seconds) over I-vi-IV-V in C: a square-wave arpeggio,
# a triangle bass, a pulse melody and a kick/snare/hi-hat beat.
# Usage: tools/make_soundtrack.sh [output.ogg]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
output=${1:-"$here/../data/music/velmora.ogg"}
command -v sox >/dev/null || { echo "make_soundtrack: sox is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
step=0.125   # a sixteenth note at 120 beats per minute
format="-r $rate -c 1 -b 16"

# One step of a tone; the pitch is in semitones from A4 (sox's %n notation).
tone() { # name wave semitones length volume release
    sox -n $format "$work/$1.wav" synth "$4" "$2" "%$3" fade q 0.004 "$4" "$6" vol "$5"
}
silence() { # name length
    sox -n $format "$work/$1.wav" trim 0 "$2"
}
silence rest "$step"
silence rest8 0.25
silence rest4 0.5

# Drums, one step each.
sox -n $format "$work/kick.wav" synth "$step" sine 160/42 fade q 0 "$step" 0.1 vol 0.9
sox -n $format "$work/snare.wav" synth "$step" noise vol 0.45 highpass 1200 fade q 0 "$step" 0.11
sox -n $format "$work/hat.wav" synth 0.04 noise vol 0.25 highpass 7000 fade q 0 0.04 0.035 pad 0 0.085

# Chords as semitones from A4: root, third, fifth, octave.
chord_C="3 7 10 15"
chord_Am="0 3 7 12"
chord_F="-4 0 3 8"
chord_G="-2 2 5 10"
bass_C=-21
bass_Am=-24
bass_F=-28
bass_G=-26
progression="C Am F G"

# A melody of quarter notes per chord, for the middle section (semitones from A4, or r for a rest).
melody_C="15 14 12 10"
melody_Am="12 r 10 7"
melody_F="8 10 12 15"
melody_G="14 r 10 r"
melody2_C="19 17 15 12"
melody2_Am="15 14 12 10"
melody2_F="12 15 17 20"
melody2_G="19 17 14 r"

made=" "
need() { # name wave semitones length volume release
    case "$made" in *" $1 "*) return 0 ;; esac
    tone "$@"
    made="$made$1 "
}

arp=""; bass=""; lead=""; kick=""; snare=""; hat=""
add() { eval "$1=\"\$$1 $work/$2.wav\""; }

bar=0
for section in intro groove melody melody2 outro; do
    case $section in
        intro) bars=4 ;;
        groove) bars=8 ;;
        melody|melody2) bars=4 ;;
        outro) bars=4 ;;
    esac
    i=0
    while [ $i -lt $bars ]; do
        name=$(echo $progression | cut -d' ' -f$((i % 4 + 1)))
        eval "notes=\$chord_$name"
        eval "root=\$bass_$name"
        # Arpeggio: up and down the chord in sixteenths.
        for index in 1 2 3 4 3 2 1 2 3 4 3 2 1 2 3 4; do
            note=$(echo $notes | cut -d' ' -f$index)
            need "arp$note" square "$note" "$step" 0.16 0.08
            add arp "arp$note"
        done
        # Bass in eighths: root, root, octave, root; silent in the intro.
        for offset in 0 0 12 0 0 0 12 7; do
            if [ $section = intro ]; then
                add bass rest8
            else
                n=$((root + offset))
                need "bass$n" triangle "$n" 0.25 0.5 0.12
                add bass "bass$n"
            fi
        done
        # Melody in quarters in the two melody sections.
        case $section in
            melody|melody2)
                eval "line=\$${section}_$name"
                for m in $line; do
                    if [ "$m" = r ]; then
                        add lead rest4
                    else
                        need "lead$m" "square" "$m" 0.5 0.22 0.3
                        add lead "lead$m"
                    fi
                done ;;
            *) add lead rest4; add lead rest4; add lead rest4; add lead rest4 ;;
        esac
        # Beat: kick on 1 and 3, snare on 2 and 4, hi-hat on every eighth; the intro has hats only.
        s=0
        while [ $s -lt 16 ]; do
            if [ $section != intro ] && { [ $s -eq 0 ] || [ $s -eq 8 ] || [ $s -eq 10 ]; }; then add kick kick; else add kick rest; fi
            if [ $section != intro ] && { [ $s -eq 4 ] || [ $s -eq 12 ]; }; then add snare snare; else add snare rest; fi
            if [ $((s % 2)) -eq 0 ]; then add hat hat; else add hat rest; fi
            s=$((s + 1))
        done
        i=$((i + 1))
        bar=$((bar + 1))
    done
done

for layer in arp bass lead kick snare hat; do
    eval "files=\$$layer"
    sox $files "$work/$layer-all.wav"
done

mkdir -p "$(dirname "$output")"
# The outro fades out over its last two bars; mono at a low quality keeps the file small.
sox -m -v 0.5 "$work/arp-all.wav" -v 0.5 "$work/bass-all.wav" -v 0.5 "$work/lead-all.wav" \
    -v 0.5 "$work/kick-all.wav" -v 0.5 "$work/snare-all.wav" -v 0.5 "$work/hat-all.wav" \
    -c 1 -C 0 --comment "Velmora soundtrack" "$output" norm -1 fade t 0 -0 4
echo "make_soundtrack: wrote $output ($bar bars)"
