#!/bin/sh
# A one-node Slurm cluster for the tests, started by hand (no systemd): munged, slurmctld and
# slurmd with every file, the configuration included, in FOLDER; nothing outside it is changed.
# Runs as root. Usage: slurm-cluster.sh start FOLDER PORT | stop FOLDER
# After start, SLURM_CONF=FOLDER/slurm.conf lets sbatch, squeue, scontrol and scancel reach it.
set -eu
action=$1
dir=$2

stop() {
    for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munge/munged.pid"; do
        [ -s "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        kill "$pid" 2>/dev/null || true
        # Bounded: a daemon that does not end within 20 s is killed.
        for _ in $(seq 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
}

case "$action" in
start)
    port=$3
    mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
    # munged insists on a socket folder that everyone may enter and only it may write.
    chown munge:munge "$dir/munge"
    chmod 755 "$dir/munge"
    : > "$dir/plugstack.conf"
    cat > "$dir/slurm.conf" <<CONF
ClusterName=orvalis-test
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MinJobAge=3600
KillWait=60
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
    runuser -u munge -- /usr/sbin/munged --socket="$dir/munge/munge.socket" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
        --seed-file="$dir/munge/munged.seed"
    slurmctld -f "$dir/slurm.conf"
    slurmd -f "$dir/slurm.conf" -N localhost
    # Until the node takes work.
    for _ in $(seq 300); do
        state=$(SLURM_CONF="$dir/slurm.conf" sinfo -h -o %t 2>/dev/null || true)
        [ "$state" = "idle" ] && exit 0
        sleep 0.2
    done
    echo "slurm-cluster.sh: the node did not come up: ${state:-no answer}" >&2
    stop
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start FOLDER PORT | stop FOLDER" >&2
    exit 2
    ;;
esac
