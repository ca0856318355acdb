#!/bin/sh
# The guest's first process: brings up a USB-MIDI cable inside one machine (the virtual USB
# controller's device side carries a MIDI function with the simulated pedal behind it, the host
# side is the sound card the updater sees), runs every scenario in turn and leaves what each
# printed in /out, the host's shared folder. Always ends by powering the machine off.
export PATH=/bin:/opt/tarq
export HOME=/root

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp /out /dev/pts
mount -t tmpfs tmpfs /tmp
for module in $(cat /modules.load); do insmod "/modules/$module.ko" || echo "insmod $module failed"; done
mount -t configfs configfs /sys/kernel/config
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results /out || { echo "no shared folder"; poweroff -f; }

exec > /out/guest.log 2>&1
echo "kernel $(uname -r), $(nproc) cores"
. /scenarios.sh
run_all
echo "guest done"
sync
umount /out
poweroff -f
