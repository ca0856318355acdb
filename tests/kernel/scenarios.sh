# The scenarios, run by the guest's init (guest-init.sh) in one boot. Each leaves a folder in
# /out: what the updater printed (out, err), its exit code (rc), its log, what the pedal saw
# (pedal.out: every request, and how many bytes its side lost), the pedal's flash and capture,
# and for an unplug the moments it happened and the updater ended (seconds of uptime).
# Every wait is bounded; the host judges the results (kernel_stage.py).

G=/sys/kernel/config/usb_gadget/pedal
PORT="Pedal Cable"          # the host side's card, as the gadget's product string names it
UPDATE_LIMIT=120            # seconds: only ends a hang; a full update takes about 20 s here
HOST=""                     # the host side's card number
DEVICE=""                   # the device side's (the MIDI function's) card number
PEDAL=""

now() { cut -d' ' -f1 /proc/uptime; }
note() { echo "[$(now)] $*"; }

# Runs a command as the user tester (group audio), as a person at the desktop would.
# su reads options anywhere among its arguments, so the command goes to it as one quoted line.
as_tester() {
    line=exec
    for word in "$@"; do line="$line '$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'"; done
    su -s /bin/sh -c "$line" tester
}

make_gadget() {
    mkdir -p $G/strings/0x409 $G/configs/c.1/strings/0x409
    echo 0x1209 > $G/idVendor
    echo 0x0001 > $G/idProduct
    echo "Kernel Stage" > $G/strings/0x409/manufacturer
    echo "$PORT" > $G/strings/0x409/product
    echo "MIDI" > $G/configs/c.1/strings/0x409/configuration
    mkdir $G/functions/midi.usb0
    echo 1 > $G/functions/midi.usb0/in_ports
    echo 1 > $G/functions/midi.usb0/out_ports
    ln -s $G/functions/midi.usb0 $G/configs/c.1/
}

cards() {
    HOST=$(awk '/USB-Audio/ { print $1 }' /proc/asound/cards)
    DEVICE=$(awk '/f_midi/ { print $1 }' /proc/asound/cards)
}

# Lets tester open every sound node, as a desktop's audio group does.
open_sound_nodes() {
    chgrp audio /dev/snd/*
    chmod 660 /dev/snd/*
}

plug() {
    # The old host side's card lasts until its last user has closed it.
    i=0
    while [ $i -lt 100 ] && grep -q "USB-Audio" /proc/asound/cards; do sleep 0.1; i=$((i + 1)); done
    echo dummy_udc.0 > $G/UDC
    i=0
    while [ $i -lt 300 ]; do
        cards
        if [ -n "$HOST" ] && [ -n "$DEVICE" ] && [ -e /dev/snd/midiC${HOST}D0 ] && [ -e /dev/snd/midiC${DEVICE}D0 ] \
            && grep -q "$PORT" /proc/asound/seq/clients 2>/dev/null; then
            open_sound_nodes
            note "plugged in: host side card $HOST, device side card $DEVICE"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    note "the cable's cards did not appear"; cat /proc/asound/cards
    return 1
}

unplug() { echo "" > $G/UDC; }

# wait_for PID SECONDS: true if it ended in time.
wait_for() {
    i=0
    while kill -0 "$1" 2>/dev/null; do
        [ $i -ge $(($2 * 10)) ] && return 1
        sleep 0.1
        i=$((i + 1))
    done
    return 0
}

# wait_line FILE PATTERN COUNT SECONDS: true once FILE holds COUNT lines matching PATTERN.
wait_line() {
    i=0
    while n=$(grep -c "$2" "$1" 2>/dev/null); [ "${n:-0}" -lt "$3" ]; do
        [ $i -ge $(($4 * 10)) ] && return 1
        sleep 0.1
        i=$((i + 1))
    done
    return 0
}

# start_pedal DIR [pedal options]
start_pedal() {
    dir=$1; shift
    tarq-pedal-sim --raw-midi "hw:$DEVICE,0,0" --flash-dump "$dir/flash.bin" --capture "$dir/capture.syx" "$@" \
        > "$dir/pedal.out" 2>&1 &
    PEDAL=$!
    wait_line "$dir/pedal.out" "is ready" 1 20 || note "the pedal did not start"
    cat /proc/asound/card$DEVICE/midi0 > "$dir/device-midi0"
}

# Ends the pedal (it writes its flash and capture as it ends), if it has not ended by itself.
stop_pedal() {
    kill -0 "$PEDAL" 2>/dev/null && kill -TERM "$PEDAL"
    if ! wait_for "$PEDAL" 20; then
        note "the pedal did not end; its threads:"
        for t in /proc/$PEDAL/task/*; do echo "$t $(cat $t/wchan)"; cat $t/stack; done
        kill -9 "$PEDAL"
    fi
    wait "$PEDAL" 2>/dev/null
}

# scenario NAME: a fresh folder for it, and the tester's own folder for the log.
scenario() {
    S=/out/$1
    W=/tmp/run/$1
    mkdir -p "$S" "$W"
    chown tester "$W"
    note "scenario $1"
}

# update [tarq-update options]: one run as tester, in the foreground; its log goes to $W.
update() {
    as_tester timeout -s TERM -k 10 $UPDATE_LIMIT tarq-update --placeholder-images --log "$W/update.log" "$@" \
        > "$S/out" 2> "$S/err"
    echo $? > "$S/rc"
}

# The same in the background; UPDATER is its process.
update_in_background() {
    ( update "$@"; now > "$S/ended" ) &
    UPDATER=$!
}

# The scenario's log, and the kernel's lines since the scenario before it.
keep_results() {
    cp "$W"/* "$S"/ 2>/dev/null
    dmesg -c > "$S/dmesg"
}

# unplug_when FILE PATTERN COUNT DELAY: unplugs once the pedal has seen COUNT such requests
# and DELAY seconds more have passed; then waits for the updater, and plugs in again.
unplug_when() {
    wait_line "$1" "$2" "$3" 60 || note "the pedal never saw $3 of '$2'"
    sleep "$4"
    now > "$S/unplugged"
    unplug
    note "unplugged"
    wait_for "$UPDATER" $((UPDATE_LIMIT + 20)) || note "the updater did not end"
    wait "$UPDATER" 2>/dev/null
    stop_pedal
    keep_results
    plug
}

run_all() {
    make_gadget
    plug || return
    dmesg -c > /out/dmesg-boot.txt
    as_tester tarq-update --list > /out/list.txt 2>&1
    cat /proc/asound/cards /proc/asound/seq/clients > /out/cards.txt

    scenario a-probe
    start_pedal "$S"
    as_tester timeout -k 10 60 tarq-update --list --probe > "$S/out" 2> "$S/err"; echo $? > "$S/rc"
    stop_pedal; keep_results

    scenario b-update
    start_pedal "$S" --exit-after-update
    update --in "$PORT" --out "$PORT"
    stop_pedal; keep_results

    # Another program holds the host side's raw MIDI output (as a synthesizer or a DAW would).
    scenario f-held
    sleep 600 > /dev/snd/midiC${HOST}D0 &
    holder=$!
    sleep 0.5
    start_pedal "$S"
    update --in "$PORT" --out "$PORT"
    as_tester timeout -k 10 60 tarq-update --list --probe > "$S/probe.out" 2> "$S/probe.err"; echo $? > "$S/probe.rc"
    kill "$holder"; wait "$holder" 2>/dev/null
    stop_pedal; keep_results

    scenario g1-control-unreadable
    chmod 600 /dev/snd/controlC$HOST
    start_pedal "$S"
    update --in "$PORT" --out "$PORT"
    stop_pedal; keep_results
    open_sound_nodes

    scenario g2-rawmidi-unreadable
    chmod 600 /dev/snd/midiC${HOST}D0
    start_pedal "$S"
    update --in "$PORT" --out "$PORT"
    stop_pedal; keep_results
    open_sound_nodes

    scenario g3-all-unreadable
    chmod 600 /dev/snd/*
    start_pedal "$S"
    update --in "$PORT" --out "$PORT"
    stop_pedal; keep_results
    open_sound_nodes

    # The pedal takes 20 s over the first erase, as a slow flash may; the cable goes 1 s in.
    scenario d-unplug-waiting
    start_pedal "$S" --busy erase:1:20000
    update_in_background --in "$PORT" --out "$PORT"
    unplug_when "$S/pedal.out" "^erase" 1 1

    scenario c-unplug-writing
    start_pedal "$S"
    update_in_background --in "$PORT" --out "$PORT"
    unplug_when "$S/pedal.out" "^code packet" 40 0

    scenario e-replugged-update
    start_pedal "$S" --exit-after-update
    update --in "$PORT" --out "$PORT"
    stop_pedal; keep_results

    dmesg > /out/dmesg.txt
}
