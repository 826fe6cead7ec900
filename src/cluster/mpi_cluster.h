// Batch runs across the processes that mpirun or srun starts: rank 0 runs the
// script and makes every draw; the other ranks only estimate the replicates and
// trials that rank 0 sends them, and write nothing.
#pragma once
#include <memory>

#include "resample/portable_unit.h"

namespace tarnwell::cluster {

// Starts MPI when the program was launched by mpirun or srun; false otherwise
// (a plain run, which never touches MPI).
bool start(int& argc, char**& argv);
bool started();
int rank();
int size();

// A rank other than 0: estimates what rank 0 sends, on `threads` threads, until
// rank 0 says stop or is lost. Returns the process's exit status.
int serve(int threads);

// Rank 0 of a batch run: the other ranks, as the job queues see them (kept
// until finish); null with one rank.
RemoteEstimates* connect();

// Rank 0 at the end of a batch run: stops the other ranks and leaves MPI.
// Returns status, for main to return.
int finish(int status);

// Any rank of a run that is not a batch run: leaves MPI at once; the other
// ranks have nothing to do and end.
void leave();

}  // namespace tarnwell::cluster
