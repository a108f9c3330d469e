# A private single-node Slurm for the tests and the benchmark (sourced):
# its own munge key and socket, slurm.conf, state and logs in one temporary
# folder; slurmctld and slurmd listening on 127.0.0.1 only, on free ports;
# every daemon started here in the foreground, stopped by its PID. Slurm is
# told to bind to the addresses it is given (NoCtldInAddrAny, NoInAddrAny),
# and where a daemon listens on anything but the loopback all is stopped and
# the test skipped.
#
#   source tests/cluster/private_slurm.sh
#   slurm_start DIR [CPUS]   # 0: running, SLURM_CONF exported; 77: cannot start (why on stderr)
#   slurm_stop               # stops the daemons slurm_start started
#   slurm_wait_job ID [SECONDS]   # until the job has left the queue

slurm_pids=()

slurm_free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 30000 ))
    if ! ss -Htln "sport = :$port" 2>/dev/null | grep -q .; then echo "$port"; return 0; fi
  done
  return 1
}

slurm_skip() { echo "private Slurm: $*; skipped" >&2; slurm_stop; return 77; }

slurm_start() {
  local dir="$1" cpus="${2:-}"
  local tool
  for tool in munged slurmctld slurmd sbatch scontrol squeue ss; do
    command -v "$tool" >/dev/null || { slurm_skip "$tool not found (scripts/test.sh installs slurm-wlm and munge)"; return 77; }
  done
  [[ $(id -u) -eq 0 ]] || { slurm_skip "slurmd must run as root here"; return 77; }
  mkdir -p "$dir"/{munge,state,spool,log}
  chmod 0755 "$dir" "$dir/munge"
  # The private munge key: 1024 random bytes, readable by root only.
  head -c 1024 /dev/urandom > "$dir/munge/munge.key"
  chmod 0400 "$dir/munge/munge.key"
  munged --foreground --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
    --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge/seed" --log-file="$dir/log/munged.log" \
    --num-threads=2 2>>"$dir/log/munged.err" &
  slurm_pids+=($!)
  for _ in $(seq 1 50); do [[ -S "$dir/munge/socket" ]] && break; sleep 0.1; done
  [[ -S "$dir/munge/socket" ]] || { slurm_skip "munged did not start ($(tail -n 2 "$dir/log/munged.err" "$dir/log/munged.log" 2>/dev/null | tr '\n' ' '))"; return 77; }

  local node ctld_port node_port memory
  node=zorvek-node
  ctld_port=$(slurm_free_port) && node_port=$(slurm_free_port) || { slurm_skip "no free port"; return 77; }
  # The node as slurmd finds it (CPUs and memory), at most cpus CPUs.
  local found
  found=$(slurmd -C 2>/dev/null | head -n 1) || true
  [[ -n "$found" ]] || { slurm_skip "slurmd -C failed"; return 77; }
  local have
  have=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$found")
  memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$found")
  [[ -n "$cpus" && "$cpus" -lt "$have" ]] || cpus=$have
  cat > "$dir/slurm.conf" <<CONF
ClusterName=zorvektest
SlurmctldHost=$(hostname -s)(127.0.0.1)
MailProg=/bin/true
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0,bf_interval=1,default_queue_depth=1000
ReturnToService=2
MaxArraySize=1001
KillWait=5
InactiveLimit=0
MinJobAge=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=zorvek Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$dir/slurm.conf"
  slurmctld -D -i -f "$SLURM_CONF" >>"$dir/log/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  slurmd -D -N "$node" -f "$SLURM_CONF" >>"$dir/log/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  # Up when the node is idle.
  local state=
  for _ in $(seq 1 40); do
    state=$(timeout 2 sinfo -h -N -o '%T' 2>/dev/null | head -n 1 || true)
    [[ "$state" == idle* ]] && break
    sleep 0.2
  done
  if [[ "$state" != idle* ]]; then
    slurm_skip "the node did not come up (state '${state}'; $(tail -n 3 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" 2>/dev/null | tr '\n' ' '))"
    return 77
  fi
  local listening
  listening=$(ss -Htlnp 2>/dev/null | grep -E "pid=(${slurm_pids[1]}|${slurm_pids[2]})," | awk '{ print $4 }')
  if [[ -z "$listening" ]] || grep -qv '^127\.' <<<"$listening"; then
    slurm_skip "the daemons do not listen on the loopback alone (${listening//$'\n'/ })"
    return 77
  fi
  echo "private Slurm: node $node with $cpus CPUs, slurmctld on 127.0.0.1:$ctld_port, slurmd on 127.0.0.1:$node_port" >&2
  return 0
}

slurm_stop() {
  local i pid
  # The daemons in the reverse order of their start: slurmd, slurmctld, munged.
  for (( i=${#slurm_pids[@]}-1; i>=0; i-- )); do
    pid=${slurm_pids[$i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${slurm_pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
}

slurm_wait_job() {
  local id="$1" seconds="${2:-300}"
  local end=$(( SECONDS + seconds ))
  while squeue -h -j "$id" 2>/dev/null | grep -q .; do
    (( SECONDS < end )) || { echo "job $id still queued after $seconds s" >&2; return 1; }
    sleep 0.5
  done
}
